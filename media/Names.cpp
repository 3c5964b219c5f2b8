// The mapping of FFmpeg's codecs onto the few that a device lists (ConvertOptions names them).
#include "media/Names.h"
#include "media/Convert.h"

namespace media {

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
