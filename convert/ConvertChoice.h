#pragma once
// What the user chose about conversion (when, what the device plays, how the MP3 is made),
// read from the console's words, and the one decision per file made from its probed codec.
#include "media/Convert.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace convert {

// never: every file copied as it is; unsupported: what the device cannot play is converted;
// all: everything but MP3 is converted.
enum class When { Never, Unsupported, All };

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
               media.level != media::Level::Off;
    }
};

// The console's words: never|unsupported|all, a list such as "mp3,wma,aac", and
// v0|v2|v4|320|256|192|128. False with a Russian text in `error` for a word it does not know.
bool ParseWhen(const QString &text, When &when, QString *error);
bool ParsePlays(const QString &text, QList<media::Codec> &plays, QString *error);
// off|track|album, and a target of -23…-10 LUFS («-16», «-14.5»).
bool ParseLevel(const QString &text, media::Level &level, QString *error);
bool ParseLoudness(const QString &text, double &lufs, QString *error);
// file|tags for namesFromTags.
bool ParseNames(const QString &text, bool &fromTags, QString *error);
bool ParseQuality(const QString &text, media::Quality &quality, QString *error);

// Whether the file whose probe this is should be converted, judged by the codec of its audio
// stream, never by its name. A file that could not be probed is converted under unsupported
// and all, so that the user hears why it cannot be: a stick that a car stereo plays is the
// point of those modes, and a file it would not play is a failure to report.
bool CheckConvert(const ConvertChoice &choice, const media::ProbeResult &probe);

// The name a converted file has in the folder: the extension becomes .mp3 («song.flac» gives
// «song.mp3»); a name without one gets .mp3 added. A leading dot starts no extension.
QByteArray Mp3Name(const QByteArray &name);

} // namespace convert
