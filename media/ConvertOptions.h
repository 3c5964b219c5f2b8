#pragma once
// How an MP3 is made, as the user chooses it for a whole copy, with one table per option: each
// row holds the value, the console's word (also the record's), the dialog's label and what the
// encoder or the planner does with it. The console, the dialog, the record and the encoder all
// read these tables, never a list of their own. Needs QtCore only, so that the console parses
// its options without loading the codecs.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace media {

// What the console and the dialog call a value, and what it is.
template <class T> struct OptionRow {
    T value;
    const char *word;  // the console's word, and the record's where the value is in its key
    const char *label; // the dialog's text (UTF-8); null for a second word of the same value
};

// The row whose word is `word` (case and spaces around it do not matter), or null.
template <class Row> const Row *RowOfWord(std::span<const Row> rows, QStringView word)
{
    const QStringView w = word.trimmed();
    for (const Row &row : rows) {
        if (w.compare(QLatin1String(row.word), Qt::CaseInsensitive) == 0)
            return &row;
    }
    return nullptr;
}
// The first row of `value`: its word and its label.
template <class Row, class T> const Row *RowOfValue(std::span<const Row> rows, T value)
{
    for (const Row &row : rows) {
        if (row.value == value)
            return &row;
    }
    return nullptr;
}
// The words of the rows as a Russian list: «a, b и c».
template <class Row> QString WordList(std::span<const Row> rows)
{
    QString text;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            text += i + 1 == rows.size() ? QStringLiteral(" и ") : QStringLiteral(", ");
        text += QLatin1String(rows[i].word);
    }
    return text;
}

enum class Codec { Unknown, Mp3, Wma, Aac, Alac, Flac, Vorbis, Opus, Pcm, Other };
// mp3 wma aac m4a alac flac ogg opus wav: «m4a» is a second word for AAC (what people write for
// AAC in MP4; ALAC in the same box is another codec to a player) and has no label. Other and
// Unknown have no row: a device cannot list them.
std::span<const OptionRow<Codec>> Codecs();
// The first word of the codec's row; empty for Other and Unknown.
QString CodecName(Codec);
// Case-insensitive; "ogg" is Vorbis, "wav" is Pcm and "m4a" is Aac.
std::optional<Codec> CodecFromName(const QString &);

enum class Quality { V0, V2, V4, Cbr320, Cbr256, Cbr192, Cbr128 };
struct QualityRow : OptionRow<Quality> {
    int lameVbr;     // LAME's -V level, or -1 for a constant rate
    int bitRate;     // bits per second of a constant rate
    int countedRate; // the bits per second the free-space check counts on (VBR: loud music's)
};
// v0 v2 v4 320 256 192 128, in the dialog's order.
std::span<const QualityRow> Qualities();
const QualityRow &QualityOf(Quality);
std::optional<Quality> QualityFromName(const QString &);
QString QualityName(Quality);

// Even loudness: none, each track to the target, or each album as a whole.
enum class Level { Off, Track, Album };
// off track album
std::span<const OptionRow<Level>> Levels();
std::optional<Level> LevelFromName(const QString &);
QString LevelName(Level);
constexpr double kMinLoudness = -23, kMaxLoudness = -10, kDefaultLoudness = -16;

// The ID3v1 tag's code page: cp1251 (for old stereos) or latin1.
std::span<const OptionRow<bool>> Id3v1CodePages(); // the value: Windows-1251

// The user's choice of how every MP3 of a copy is made. What one file gets of the leveling is
// apart from it (FileGain).
struct ConvertOptions {
    Quality quality = Quality::V2;
    bool id3v1Cp1251 = true; // ID3v1 in Windows-1251; off: Latin-1
    bool covers = true;      // embed the front cover
    // An MP3 source keeps its audio frames byte for byte and gets the tags a converted file
    // gets (for old stereos), instead of a second lossy encoding.
    bool retagMp3 = false;
    Level level = Level::Off;
    double loudness = kDefaultLoudness; // LUFS, the target of leveling
    bool Levels() const { return level != Level::Off; }
    bool operator==(const ConvertOptions &) const = default;
};
// A short stable text naming everything that changes the output (the leveling's mode and
// target, not one file's gain), the converter's own version included, kept beside each converted
// file so that a later run knows whether it can reuse it.
QByteArray SettingsKey(const ConvertOptions &);

// What becomes of a file a copy reads: copied as it is, its MP3 frames kept under new tags or a
// moved gain (never encoded twice), or converted.
enum class Handling { Copy, Retag, Convert };
// The one keep-or-convert rule, asked by the plan (from the probe) and by the conversion (from
// the stream it opened): `convert` says that the user's mode converts this file; `mp3` that it
// holds MP3 audio that can be read.
Handling HandlingOf(const ConvertOptions &, bool convert, bool mp3);

} // namespace media
