// The names of codecs and qualities that the console and the settings use, and the mapping of
// FFmpeg's codecs onto the few that a device lists.
#include "media/Names.h"
#include "media/Convert.h"

namespace media {

namespace {

// Bumped whenever the same settings would give a different file.
constexpr const char *kConverterVersion = "2";

struct CodecNaming {
    Codec codec;
    const char *name;
};
constexpr CodecNaming kCodecNames[] = {
    {Codec::Mp3, "mp3"},    {Codec::Wma, "wma"},   {Codec::Aac, "aac"}, {Codec::Alac, "alac"},
    {Codec::Flac, "flac"},  {Codec::Vorbis, "ogg"}, {Codec::Opus, "opus"}, {Codec::Pcm, "wav"},
};
// What else people write for what their stereo plays: an «m4a» player plays AAC in MP4 (ALAC
// in the same box is another codec to it, and is named «alac»).
constexpr CodecNaming kCodecAliases[] = {{Codec::Aac, "m4a"}};

struct QualityNaming {
    Quality quality;
    const char *name;
};
constexpr QualityNaming kQualityNames[] = {
    {Quality::V0, "v0"},      {Quality::V2, "v2"},      {Quality::V4, "v4"},
    {Quality::Cbr320, "320"}, {Quality::Cbr256, "256"}, {Quality::Cbr192, "192"},
    {Quality::Cbr128, "128"},
};

} // namespace

QString CodecName(Codec codec)
{
    for (const CodecNaming &n : kCodecNames) {
        if (n.codec == codec)
            return QString::fromLatin1(n.name);
    }
    return {};
}

std::optional<Codec> CodecFromName(const QString &name)
{
    for (const CodecNaming &n : kCodecNames) {
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.codec;
    }
    for (const CodecNaming &n : kCodecAliases) {
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.codec;
    }
    return std::nullopt;
}

std::optional<Quality> QualityFromName(const QString &name)
{
    for (const QualityNaming &n : kQualityNames) {
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.quality;
    }
    return std::nullopt;
}

QString QualityName(Quality quality)
{
    for (const QualityNaming &n : kQualityNames) {
        if (n.quality == quality)
            return QString::fromLatin1(n.name);
    }
    return {};
}

QByteArray SettingsKey(const ConvertOptions &options)
{
    return "mp3 " + QualityName(options.quality).toLatin1() +
           (options.id3v1Cp1251 ? " id3v1=cp1251" : " id3v1=latin1") +
           (options.covers ? " cover=1" : " cover=0") + (options.retagMp3 ? " retag=1" : "") +
           (options.level == Level::Off
                ? QByteArray()
                : " level=" + LevelName(options.level).toLatin1() + '/' +
                      QByteArray::number(options.loudness, 'f', 1)) +
           " converter=" + kConverterVersion;
}

std::optional<Level> LevelFromName(const QString &name)
{
    for (const Level l : {Level::Off, Level::Track, Level::Album}) {
        if (name.compare(LevelName(l), Qt::CaseInsensitive) == 0)
            return l;
    }
    return std::nullopt;
}

QString LevelName(Level level)
{
    switch (level) {
    case Level::Off: return QStringLiteral("off");
    case Level::Track: return QStringLiteral("track");
    case Level::Album: return QStringLiteral("album");
    }
    return {};
}

namespace detail {

Codec CodecOf(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_NONE: return Codec::Unknown;
    case AV_CODEC_ID_MP3: return Codec::Mp3;
    // Only the plain WMA that car stereos play; Pro, Lossless and Voice are other codecs to them.
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2: return Codec::Wma;
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM: return Codec::Aac;
    case AV_CODEC_ID_ALAC: return Codec::Alac;
    case AV_CODEC_ID_FLAC: return Codec::Flac;
    case AV_CODEC_ID_VORBIS: return Codec::Vorbis;
    case AV_CODEC_ID_OPUS: return Codec::Opus;
    default:
        // FFmpeg numbers every PCM variant in one block before the ADPCM ones.
        if (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT)
            return Codec::Pcm;
        return Codec::Other;
    }
}

} // namespace detail

} // namespace media
