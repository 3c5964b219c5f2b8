/*
 * Encodes made samples to MP3 with FFmpeg's libmp3lame and writes them through FFmpeg's mp3 muxer
 * to the caller's output. Open sets up the encoder, the FIFO and the muxer, then writes the
 * header. Each Add takes `samples` frames already placed in buffer_ (sized by Reserve), feeds them
 * to the meter when one is set, applies gain_ and queues them, encoding every whole frame the FIFO
 * holds. Finish encodes the short remainder, drains the encoder and writes the trailer; write
 * failures become errno text through WriteError.
 */
#include "media/Mp3Writer.h"

#include "media/Meter.h"

#include "core/ErrorText.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace media::detail {

namespace {

// Float when LAME takes it (no rounding before the encoder), else the first it lists.
AVSampleFormat PickFormat(const AVCodec *codec)
{
    // When the codec lists no formats, planar 16-bit is assumed.
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_S16P;
    for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_FLTP)
            return *f;
    }
    return codec->sample_fmts[0];
}

} // namespace

Mp3Writer::~Mp3Writer()
{
    avformat_free_context(muxer_); // the output's I/O context is the caller's
    // buffer_[0] owns the one block that all planes share, and the pointer array is freed after
    // it.
    if (buffer_)
        av_freep(&buffer_[0]);
    av_freep(&buffer_);
}

bool Mp3Writer::Open(int rate, int channels, Quality quality, OutputFile &output, QString *error)
{
    // Set before any step can fail, so WriteError can read the output's errno even when Open stops
    // early.
    output_ = &output;
    const AVCodec *codec = avcodec_find_encoder_by_name("libmp3lame");
    if (!codec) {
        *error = QStringLiteral("нет кодировщика MP3");
        return false;
    }
    encoder_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!encoder_ || !frame_ || !packet_) {
        *error = SystemErrorText(ENOMEM);
        return false;
    }
    AVCodecContext *e = encoder_.get();
    e->sample_rate = rate;
    e->time_base = {1, rate};
    e->sample_fmt = PickFormat(codec);
    av_channel_layout_default(&e->ch_layout, channels);
    const QualityRow &setting = QualityOf(quality);
    // A LAME VBR setting of 0 or more selects quality-scaled VBR; a negative one selects a
    // constant bit rate.
    if (setting.lameVbr >= 0) {
        e->flags |= AV_CODEC_FLAG_QSCALE;
        e->global_quality = setting.lameVbr * FF_QP2LAMBDA;
    } else {
        e->bit_rate = setting.bitRate;
    }
    if (avcodec_open2(e, codec, nullptr) < 0) {
        *error = QStringLiteral("не удалось запустить кодировщик MP3");
        return false;
    }
    // Sized for one encoder frame to start; av_audio_fifo_write grows it as Add queues more.
    fifo_.reset(av_audio_fifo_alloc(e->sample_fmt, channels, e->frame_size));
    if (!fifo_ || avformat_alloc_output_context2(&muxer_, av_guess_format("mp3", nullptr, nullptr),
                                                 nullptr, nullptr) < 0) {
        *error = SystemErrorText(ENOMEM);
        return false;
    }
    muxer_->pb = output.Io();
    AVStream *stream = avformat_new_stream(muxer_, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, e) < 0) {
        *error = SystemErrorText(ENOMEM);
        return false;
    }
    stream->time_base = e->time_base;
    // The LAME header names its encoder; decoders that know LAME's header read its delay.
    av_dict_set(&stream->metadata, "encoder", "LAME3.100", 0);
    AVDictionary *options = nullptr;
    // No ID3v2 or ID3v1 tag is written, so the muxer emits only MPEG frames, with write_xing
    // asking for the Xing/Info header frame at their start.
    av_dict_set(&options, "id3v2_version", "0", 0);
    av_dict_set(&options, "write_id3v1", "0", 0);
    av_dict_set(&options, "write_xing", "1", 0);
    const int written = avformat_write_header(muxer_, &options);
    av_dict_free(&options);
    // True on success; otherwise WriteError fills `error` and yields false.
    return written >= 0 || WriteError(written, error);
}

bool Mp3Writer::Reserve(int samples)
{
    // Only grows: a request within capacity_ keeps the buffer and what it holds.
    if (samples <= capacity_)
        return true;
    if (buffer_)
        av_freep(&buffer_[0]);
    av_freep(&buffer_);
    // Reset before allocating, so a failed allocation leaves a capacity of 0 and the next call
    // tries again.
    capacity_ = 0;
    if (av_samples_alloc_array_and_samples(&buffer_, nullptr, encoder_->ch_layout.nb_channels,
                                           samples, encoder_->sample_fmt, 0) < 0)
        return false;
    capacity_ = samples;
    return true;
}

bool Mp3Writer::Add(int samples, QString *error)
{
    // The meter sees the samples before gain_ is applied, so it measures the audio as made, not as
    // leveled. Only float planar input is metered.
    if (meter_ && samples > 0 && encoder_->sample_fmt == AV_SAMPLE_FMT_FLTP)
        meter_->AddPlanar(reinterpret_cast<const float *const *>(buffer_), samples);
    if (gain_ != 1 && samples > 0)
        Scale(samples);
    // Zero samples skip the write but still encode any whole frames already queued.
    if (samples > 0 &&
        av_audio_fifo_write(fifo_.get(), reinterpret_cast<void **>(buffer_), samples) < samples) {
        *error = SystemErrorText(ENOMEM);
        return false;
    }
    const int frameSize = encoder_->frame_size;
    // Only whole encoder frames go out here; a shorter remainder waits for more samples or for
    // Finish.
    while (av_audio_fifo_size(fifo_.get()) >= frameSize) {
        if (!Encode(false, error))
            return false;
    }
    return true;
}

bool Mp3Writer::Finish(QString *error)
{
    // LAME takes a short last frame.
    if (av_audio_fifo_size(fifo_.get()) > 0 && !Encode(false, error))
        return false;
    // A null frame puts the encoder into draining, so it hands back the packets it still holds.
    if (!Encode(true, error))
        return false;
    const int written = av_write_trailer(muxer_);
    return written >= 0 || WriteError(written, error);
}

void Mp3Writer::Scale(int samples)
{
    const int channels = encoder_->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(encoder_->sample_fmt);
    const int planes = planar ? channels : 1;
    // Planar input has one plane per channel of `samples` values; packed input has one plane of
    // samples × channels interleaved values.
    const int count = planar ? samples : samples * channels;
    const float g = float(gain_);
    for (int p = 0; p < planes; ++p) {
        switch (av_get_packed_sample_fmt(encoder_->sample_fmt)) {
        case AV_SAMPLE_FMT_FLT: {
            auto *s = reinterpret_cast<float *>(buffer_[p]);
            for (int i = 0; i < count; ++i)
                s[i] *= g;
            break;
        }
        case AV_SAMPLE_FMT_S16: {
            auto *s = reinterpret_cast<int16_t *>(buffer_[p]);
            for (int i = 0; i < count; ++i)
                s[i] = int16_t(std::clamp(std::lround(s[i] * gain_), -32768L, 32767L));
            break;
        }
        case AV_SAMPLE_FMT_S32: {
            auto *s = reinterpret_cast<int32_t *>(buffer_[p]);
            for (int i = 0; i < count; ++i)
                s[i] = int32_t(std::clamp<double>(s[i] * gain_, -2147483648.0, 2147483647.0));
            break;
        }
        default: break; // LAME takes none other
        }
    }
}

// Encodes the next frame from the FIFO, or with `drain` flushes the encoder.
bool Mp3Writer::Encode(bool drain, QString *error)
{
    AVFrame *frame = nullptr;
    if (!drain) {
        frame = frame_.get();
        av_frame_unref(frame);
        // The FIFO holds less than frame_size only when Finish asks for the last short frame.
        frame->nb_samples = std::min(av_audio_fifo_size(fifo_.get()), encoder_->frame_size);
        frame->format = encoder_->sample_fmt;
        frame->sample_rate = encoder_->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout) < 0 ||
            av_frame_get_buffer(frame, 0) < 0 ||
            av_audio_fifo_read(fifo_.get(), reinterpret_cast<void **>(frame->data),
                               frame->nb_samples) < frame->nb_samples) {
            *error = SystemErrorText(ENOMEM);
            return false;
        }
        // pts counts samples in the encoder's 1/rate time base: with 1152-sample frames they run
        // 0, 1152, 2304.
        frame->pts = pts_;
        pts_ += frame->nb_samples;
    }
    int r = avcodec_send_frame(encoder_.get(), frame);
    if (frame)
        av_frame_unref(frame);
    if (r < 0) {
        *error = QStringLiteral("ошибка кодировщика MP3");
        return false;
    }
    AVStream *stream = muxer_->streams[0];
    // Every packet the encoder has ready is written. EAGAIN (more input needed) and EOF (drained)
    // end the loop normally.
    while ((r = avcodec_receive_packet(encoder_.get(), packet_.get())) == 0) {
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream->time_base);
        packet_->stream_index = 0;
        r = av_write_frame(muxer_, packet_.get());
        av_packet_unref(packet_.get());
        if (r < 0)
            return WriteError(r, error);
    }
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
        *error = QStringLiteral("ошибка кодировщика MP3");
        return false;
    }
    return true;
}

// The output's own errno is preferred. A small negative FFmpeg code is an AVERROR of an errno and
// is negated back; anything else reports EIO. The result is always false, for use in `written >= 0
// || WriteError(...)`.
bool Mp3Writer::WriteError(int err, QString *error) const
{
    *error = SystemErrorText(output_->WriteErrno()    ? output_->WriteErrno()
                             : err < 0 && err > -4096 ? -err
                                                      : EIO);
    return false;
}

} // namespace media::detail
