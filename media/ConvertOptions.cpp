// The tables of the conversion's options, and the texts made from them.
#include "media/ConvertOptions.h"

namespace media {

namespace {

// Bumped whenever the same settings would give a different file.
constexpr const char *kConverterVersion = "2";

// RowOfValue returns the first row of a value, so Aac's own row must stay ahead of its unlabelled
// "m4a" row; CodecName(Codec::Aac) then gives "aac", while CodecFromName still accepts "m4a".
constexpr OptionRow<Codec> kCodecs[] = {
    {Codec::Mp3, "mp3", "MP3"},    {Codec::Wma, "wma", "WMA"},    {Codec::Aac, "aac", "AAC"},
    {Codec::Aac, "m4a", nullptr},  {Codec::Alac, "alac", "ALAC"}, {Codec::Flac, "flac", "FLAC"},
    {Codec::Vorbis, "ogg", "OGG"}, {Codec::Opus, "opus", "OPUS"}, {Codec::Pcm, "wav", "WAV"},
};

// For the VBR levels, the rate counted on is what loud wide-band music reaches.
constexpr QualityRow kQualities[] = {
    {{Quality::V0, "v0", "VBR -V0 (≈ 245 кбит/с)"}, 0, 0, 280000},
    {{Quality::V2, "v2", "VBR -V2 (≈ 190 кбит/с)"}, 2, 0, 230000},
    {{Quality::V4, "v4", "VBR -V4 (≈ 165 кбит/с)"}, 4, 0, 190000},
    {{Quality::Cbr320, "320", "320 кбит/с"}, -1, 320000, 320000},
    {{Quality::Cbr256, "256", "256 кбит/с"}, -1, 256000, 256000},
    {{Quality::Cbr192, "192", "192 кбит/с"}, -1, 192000, 192000},
    {{Quality::Cbr128, "128", "128 кбит/с"}, -1, 128000, 128000},
};

constexpr OptionRow<Level> kLevels[] = {
    {Level::Off, "off", "нет"},
    {Level::Track, "track", "по трекам"},
    {Level::Album, "album", "по альбомам"},
};

// The true row comes first, so WordOf(Id3v1CodePages(), true) gives "cp1251" and false gives
// "latin1".
constexpr OptionRow<bool> kId3v1[] = {
    {true, "cp1251", "Windows-1251"},
    {false, "latin1", "Latin-1"},
};

// Empty when the value has no row, as for Codec::Other or Codec::Unknown, which is how CodecName
// returns empty for them.
template <class Row, class T> QString WordOf(std::span<const Row> rows, T value)
{
    const Row *row = RowOfValue(rows, value);
    return row ? QString::fromLatin1(row->word) : QString();
}

} // namespace

std::span<const OptionRow<Codec>> Codecs()
{
    return kCodecs;
}

QString CodecName(Codec codec)
{
    return WordOf(Codecs(), codec);
}

std::optional<Codec> CodecFromName(const QString &name)
{
    const auto *row = RowOfWord(Codecs(), name);
    return row ? std::optional<Codec>(row->value) : std::nullopt;
}

std::span<const QualityRow> Qualities()
{
    return kQualities;
}

const QualityRow &QualityOf(Quality quality)
{
    const QualityRow *row = RowOfValue(Qualities(), quality);
    // A value with no row falls back to kQualities[1], the V2 row, the same quality a default
    // ConvertOptions holds.
    return row ? *row : kQualities[1];
}

std::optional<Quality> QualityFromName(const QString &name)
{
    const QualityRow *row = RowOfWord(Qualities(), name);
    return row ? std::optional<Quality>(row->value) : std::nullopt;
}

QString QualityName(Quality quality)
{
    return WordOf(Qualities(), quality);
}

std::span<const OptionRow<Level>> Levels()
{
    return kLevels;
}

std::optional<Level> LevelFromName(const QString &name)
{
    const auto *row = RowOfWord(Levels(), name);
    return row ? std::optional<Level>(row->value) : std::nullopt;
}

QString LevelName(Level level)
{
    return WordOf(Levels(), level);
}

std::span<const OptionRow<bool>> Id3v1CodePages()
{
    return kId3v1;
}

// The default options give "mp3 v2 id3v1=cp1251 cover=1 converter=2". Track leveling at -16 LUFS
// adds " level=track/-16.0", rounded to one decimal. " retag=1" appears only when retagMp3 is set,
// and the level part only when leveling is on.
QByteArray SettingsKey(const ConvertOptions &options)
{
    return "mp3 " + QualityName(options.quality).toLatin1() +
           " id3v1=" + WordOf(Id3v1CodePages(), options.id3v1Cp1251).toLatin1() +
           (options.covers ? " cover=1" : " cover=0") + (options.retagMp3 ? " retag=1" : "") +
           (options.Levels() ? " level=" + LevelName(options.level).toLatin1() + '/' +
                                   QByteArray::number(options.loudness, 'f', 1)
                             : QByteArray()) +
           " converter=" + kConverterVersion;
}

// The MP3 test comes first, so a readable MP3 is retagged even when the user's mode would convert
// it, as long as retagging or leveling is on.
Handling HandlingOf(const ConvertOptions &options, bool convert, bool mp3)
{
    // Retagged or leveled, an MP3 keeps its frames: its audio is never encoded a second time.
    if (mp3 && (options.retagMp3 || options.Levels()))
        return Handling::Retag;
    // An MP3 with neither retagging nor leveling is handled like any other file: copied unless
    // `convert` says otherwise.
    return convert ? Handling::Convert : Handling::Copy;
}

} // namespace media
