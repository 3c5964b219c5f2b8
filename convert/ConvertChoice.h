#pragma once
// What the user chose about conversion (when, what the device plays, how the MP3 is made, the
// names), as one value from the console's words or the dialog's fields to the encoder; the
// tables of its options, which both front ends read; and the one keep-or-convert decision per
// file made from its probed codec. Needs no codec library.
#include "media/Convert.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace convert {

// never: every file copied as it is; unsupported: what the device cannot play is converted;
// all: everything but MP3 is converted.
enum class When { Never, Unsupported, All };
// never unsupported all, in the dialog's order.
std::span<const media::OptionRow<When>> Whens();
// file tags: the value is namesFromTags.
std::span<const media::OptionRow<bool>> NameSources();

struct ConvertChoice {
    When when = When::Never;
    QList<media::Codec> plays{media::Codec::Mp3, media::Codec::Wma};
    media::ConvertOptions media; // quality v2, ID3v1 in Windows-1251, covers
    // Files named «Исполнитель - Название» from their tags, and a written playlist's entries
    // without a title of their own titled so: both need every present file read.
    bool namesFromTags = false;
    bool titlesFromTags = false;
    bool ReadsFiles() const
    {
        return when != When::Never || namesFromTags || titlesFromTags || media.retagMp3 ||
               media.Levels();
    }
    bool operator==(const ConvertChoice &) const = default;
};

// The console's words, parsed against the tables: never|unsupported|all, a list such as
// "mp3,wma,aac", v0|v2|v4|320|256|192|128. False with a Russian text in `error` for a word it
// does not know (naming those it does), the value left as it was.
bool ParseWhen(const QString &text, When &when, QString *error);
bool ParsePlays(const QString &text, QList<media::Codec> &plays, QString *error);
// off|track|album, and a target of -23…-10 LUFS («-16», «-14.5»).
bool ParseLevel(const QString &text, media::Level &level, QString *error);
bool ParseLoudness(const QString &text, double &lufs, QString *error);
// file|tags for namesFromTags.
bool ParseNames(const QString &text, bool &fromTags, QString *error);
bool ParseQuality(const QString &text, media::Quality &quality, QString *error);
// cp1251|latin1 for id3v1Cp1251.
bool ParseId3v1(const QString &text, bool &cp1251, QString *error);
// The list of codecs as ParsePlays reads it: "mp3,wma".
QString PlaysText(const QList<media::Codec> &plays);

// Whether the user's mode converts the file whose probe this is, judged by the codec of its
// audio stream, never by its name. A file that could not be probed is converted under
// unsupported and all, so that the user hears why it cannot be: a stick that a car stereo plays
// is the point of those modes, and a file it would not play is a failure to report.
bool CheckConvert(const ConvertChoice &choice, const media::ProbeResult &probe);
// What becomes of the file: copied, its MP3 frames kept with new tags or gain, or converted
// (media::HandlingOf on the probe).
media::Handling HandlingOf(const ConvertChoice &choice, const media::ProbeResult &probe);

// The name a converted file has in the folder: the extension becomes .mp3 («song.flac» gives
// «song.mp3»); a name without one gets .mp3 added. A leading dot starts no extension.
QByteArray Mp3Name(const QByteArray &name);

} // namespace convert
