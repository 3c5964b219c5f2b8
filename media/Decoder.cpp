#include "media/Decoder.h"

#include "core/ErrorText.h"

namespace media::detail {

bool AudioDecoder::Open(SourceFile &source, QString *error)
{
    source_ = &source;
    const AVCodecParameters *par = source.Audio()->codecpar;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    codec_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    packet_.reset(av_packet_alloc());
    if (!codec_ || !packet_ || avcodec_parameters_to_context(codec_.get(), par) < 0) {
        *error = codec ? SystemErrorText(ENOMEM) : QStringLiteral("неизвестный кодек");
        return false;
    }
    // Conversions run side by side on their own threads already.
    codec_->thread_count = 1;
    codec_->pkt_timebase = source.Audio()->time_base;
    // Lossless frames carry checksums and have no loss to hide a fault in: a bad frame is a
    // damaged file. Lossy decoders conceal small faults as players do, and fail on real damage.
    switch (par->codec_id) {
    case AV_CODEC_ID_FLAC: codec_->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE; break;
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_WAVPACK:
    case AV_CODEC_ID_APE:
    case AV_CODEC_ID_TTA:
    case AV_CODEC_ID_TAK:
    case AV_CODEC_ID_WMALOSSLESS: codec_->err_recognition |= AV_EF_EXPLODE; break;
    default: break;
    }
    const int opened = avcodec_open2(codec_.get(), codec, nullptr);
    if (opened < 0) {
        *error = opened == AVERROR(ENOMEM) ? SystemErrorText(ENOMEM)
                                           : QStringLiteral("неизвестный кодек");
        return false;
    }
    return true;
}

void AudioDecoder::Restart()
{
    avcodec_flush_buffers(codec_.get());
    draining_ = false;
}

int AudioDecoder::Next(AVFrame *frame, QString *error)
{
    const auto damaged = [&](int err) {
        // A fault where the file ends is a file cut short, as by an interrupted download.
        const AVIOContext *io = source_->Format()->pb;
        *error = source_->ReadErrno()    ? SystemErrorText(source_->ReadErrno())
                 : io && io->eof_reached ? QStringLiteral("файл обрезан")
                                         : QStringLiteral("файл повреждён");
        return err < 0 ? err : AVERROR_INVALIDDATA;
    };
    for (;;) {
        int r = avcodec_receive_frame(codec_.get(), frame);
        if (r == 0) {
            if (frame->nb_samples <= 0 || frame->sample_rate <= 0 ||
                frame->ch_layout.nb_channels <= 0) {
                av_frame_unref(frame);
                continue;
            }
            return 1;
        }
        if (r == AVERROR_EOF)
            return 0;
        if (r != AVERROR(EAGAIN) || draining_)
            return damaged(r);
        r = av_read_frame(source_->Format(), packet_.get());
        if (r == AVERROR_EOF) {
            draining_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (r < 0)
            return damaged(r);
        if (packet_->stream_index == source_->AudioIndex())
            r = avcodec_send_packet(codec_.get(), packet_.get());
        av_packet_unref(packet_.get());
        if (r < 0 && r != AVERROR(EAGAIN))
            return damaged(r);
    }
}

} // namespace media::detail
