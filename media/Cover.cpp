/*
 * Picks the attached-picture stream to use as the front cover and decodes it within pixel and side
 * bounds. If the picture's own JPEG bytes already fit, it returns them as they are. Otherwise it
 * scales the picture to YUVJ420P and encodes it as MJPEG, using coarser quantizers until the
 * result is small enough. Each FFmpeg object is held in an AvPtr, so every early return frees what
 * was allocated.
 */
#include "media/Cover.h"

#include "media/Limits.h"

#include <algorithm>
#include <cmath>

namespace media::detail {

namespace {

// A stream whose comment is "Cover (front)" is returned at once. Failing that, the result is the
// first picture with no comment or "Other". Pictures typed as anything else are never chosen, and
// null means there is none.
const AVStream *FrontCoverStream(const AVFormatContext *format)
{
    const AVStream *untyped = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *s = format->streams[i];
        if (!(s->disposition & AV_DISPOSITION_ATTACHED_PIC) || s->attached_pic.size <= 0)
            continue;
        // FFmpeg names the picture's ID3/FLAC type in the comment; MP4 covers have none.
        const AVDictionaryEntry *type = av_dict_get(s->metadata, "comment", nullptr, 0);
        if (type && qstrcmp(type->value, "Cover (front)") == 0)
            return s;
        if (!untyped && (!type || qstrcmp(type->value, "Other") == 0))
            untyped = s;
    }
    return untyped;
}

// The picture is a single packet. After sending it, a null packet puts the decoder into draining,
// so the one receive below gets the buffered frame instead of EAGAIN.
AvPtr<AVFrame> Decode(const AVStream *stream)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AvPtr<AVCodecContext> ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    AvPtr<AVFrame> frame(av_frame_alloc());
    if (!ctx || !frame || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0)
        return nullptr;
    // A picture that claims more pixels than this is refused before anything is allocated.
    ctx->max_pixels = kMaxCoverPixels;
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0 ||
        avcodec_send_packet(ctx.get(), &stream->attached_pic) < 0)
        return nullptr;
    avcodec_send_packet(ctx.get(), nullptr);
    if (avcodec_receive_frame(ctx.get(), frame.get()) < 0 || frame->width <= 0 ||
        frame->height <= 0 || frame->width > kMaxCoverSide || frame->height > kMaxCoverSide)
        return nullptr;
    return frame;
}

// The whole source height is scaled as one slice, so anything other than `height` output rows
// counts as a failure.
AvPtr<AVFrame> Scale(const AVFrame *picture, int width, int height)
{
    AvPtr<AVFrame> out(av_frame_alloc());
    if (!out)
        return nullptr;
    out->width = width;
    out->height = height;
    out->format = AV_PIX_FMT_YUVJ420P;
    AvPtr<SwsContext> sws(
        sws_getContext(picture->width, picture->height, AVPixelFormat(picture->format), width,
                       height, AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws || av_frame_get_buffer(out.get(), 0) < 0 ||
        sws_scale(sws.get(), picture->data, picture->linesize, 0, picture->height, out->data,
                  out->linesize) != height)
        return nullptr;
    return out;
}

// With AV_CODEC_FLAG_QSCALE the quantizer stays fixed at `quality`, converted to lambda by
// FF_QP2LAMBDA; higher values give coarser, smaller JPEGs. The caller's frame gets its quality and
// pts overwritten.
QByteArray EncodeJpeg(AVFrame *picture, int quality)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AvPtr<AVCodecContext> ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    AvPtr<AVPacket> packet(av_packet_alloc());
    if (!ctx || !packet)
        return {};
    ctx->width = picture->width;
    ctx->height = picture->height;
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->color_range = AVCOL_RANGE_JPEG;
    ctx->time_base = {1, 25};
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = quality * FF_QP2LAMBDA;
    ctx->thread_count = 1;
    picture->quality = ctx->global_quality;
    picture->pts = 0;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0 || avcodec_send_frame(ctx.get(), picture) < 0)
        return {};
    avcodec_send_frame(ctx.get(), nullptr);
    if (avcodec_receive_packet(ctx.get(), packet.get()) < 0)
        return {};
    return QByteArray(reinterpret_cast<const char *>(packet->data), packet->size);
}

} // namespace

// Example: after FF D8 comes FF E0 00 10, so `at` moves by 2 + 16 to the next marker. C4, C8 and
// CC lie in the SOF range but are not frames. A byte other than FF where a marker belongs, or data
// cut short, gives false.
bool IsProgressiveJpeg(const QByteArray &jpeg)
{
    // Markers after the SOI: each segment's length follows it, up to the frame's SOFn.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        at += 2 + ((qsizetype(uchar(jpeg[at + 2])) << 8) | uchar(jpeg[at + 3]));
    }
    return false;
}

QByteArray FrontCoverJpeg(const AVFormatContext *format, int side, bool baseline)
{
    // The side is kept within 16 and kCoverSide whatever the caller passes.
    side = std::clamp(side, 16, kCoverSide);
    const AVStream *stream = FrontCoverStream(format);
    // The packet's size is checked before any decoding work is done.
    if (!stream || stream->attached_pic.size > kMaxCoverBytes)
        return {};
    const AvPtr<AVFrame> picture = Decode(stream);
    if (!picture)
        return {};
    const int w = picture->width, h = picture->height;
    // A JPEG that already fits goes in as it is, without a second loss.
    const QByteArray own(reinterpret_cast<const char *>(stream->attached_pic.data),
                         stream->attached_pic.size);
    if (stream->codecpar->codec_id == AV_CODEC_ID_MJPEG && w <= side && h <= side &&
        own.size() <= kMaxCoverJpegBytes && !(baseline && IsProgressiveJpeg(own)))
        return own;
    // The 1.0 bound means a picture is never enlarged. Example: 1200 × 800 with side 500 gives
    // scale 0.4167, so 500 × 333.
    const double scale = std::min({1.0, double(side) / w, double(side) / h});
    const int width = std::clamp(int(std::lround(w * scale)), 1, side);
    const int height = std::clamp(int(std::lround(h * scale)), 1, side);
    const AvPtr<AVFrame> scaled = Scale(picture.get(), width, height);
    if (!scaled)
        return {};
    // Noise-like pictures compress badly; coarser steps keep the tag small.
    for (const int quality : {3, 6, 12, 24}) {
        QByteArray jpeg = EncodeJpeg(scaled.get(), quality);
        if (!jpeg.isEmpty() && jpeg.size() <= kMaxCoverJpegBytes)
            return jpeg;
    }
    return {};
}

} // namespace media::detail
