/*
 * Converts decoded frames to a SampleSink's layout, sample format and rate through libswresample,
 * and keeps one context for as long as the input's format, rate and layout stay the same. Convert
 * compares each frame with the recorded input. On a change, Flush drains what the old context
 * still buffers into the sink before Setup replaces it. Run then asks the sink for room and hands
 * it the converted samples. Flush with no input empties the filter at the end of the stream.
 */
#include "media/Resampler.h"

#include "core/ErrorText.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace media::detail {

namespace {

// An unspecified or invalid layout falls back to the default for its channel count, so such frames
// with equal counts compare equal. The caller must uninit the result.
AVChannelLayout LayoutOf(const AVFrame *frame)
{
    AVChannelLayout layout{};
    if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC &&
        av_channel_layout_check(&frame->ch_layout))
        av_channel_layout_copy(&layout, &frame->ch_layout);
    else
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    return layout;
}

} // namespace

int MadeRate(int sourceRate)
{
    // For example, 96000 and 22050 both become 44100.
    return sourceRate == 44100 || sourceRate == 48000 ? sourceRate : 44100;
}

int MadeChannels(int sourceChannels)
{
    // Six channels, and also zero, give 2.
    return sourceChannels == 1 ? 1 : 2;
}

Resampler::~Resampler()
{
    av_channel_layout_uninit(&in_);
}

bool Resampler::Convert(const AVFrame *frame, SampleSink &out, QString *error)
{
    AVChannelLayout layout = LayoutOf(frame);
    const bool same = swr_ && frame->format == inFormat_ && frame->sample_rate == inRate_ &&
                      av_channel_layout_compare(&layout, &in_) == 0;
    // Flushing first sends samples buffered at the old input out before Setup replaces swr_. The
    // local layout is released on both paths.
    if (!same && !(Flush(out, error) && Setup(frame, layout, out, error))) {
        av_channel_layout_uninit(&layout);
        return false;
    }
    av_channel_layout_uninit(&layout);
    return Run(const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples, out, error);
}

bool Resampler::Setup(const AVFrame *frame, const AVChannelLayout &layout, const SampleSink &out,
                      QString *error)
{
    SwrContext *swr = nullptr;
    // FFmpeg 5.1 takes the layouts by non-const pointer; it only reads them.
    AVChannelLayout outLayout = out.Layout(), inLayout = layout;
    int r = swr_alloc_set_opts2(&swr, &outLayout, out.Format(), out.Rate(), &inLayout,
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    // swr_ takes the new context before any check, so it is released whichever step fails.
    swr_.reset(swr);
    // A downmix of 5.1 that is kept from clipping.
    if (r >= 0)
        r = av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
    if (r >= 0)
        r = swr_init(swr);
    if (r < 0) {
        *error = QStringLiteral("неподдерживаемый формат звука");
        return false;
    }
    inFormat_ = frame->format;
    inRate_ = frame->sample_rate;
    av_channel_layout_uninit(&in_);
    // Recorded only after swr_init succeeds, so after a failure the next frame never counts as the
    // same input.
    av_channel_layout_copy(&in_, &layout);
    return true;
}

bool Resampler::Run(const uint8_t **in, int samples, SampleSink &out, QString *error)
{
    // An upper bound that includes the filter's buffered delay; with no input (Flush) it covers
    // what is left.
    const int room = swr_get_out_samples(swr_.get(), samples);
    if (room < 0 || !out.Reserve(room)) {
        *error = SystemErrorText(ENOMEM);
        return false;
    }
    // Fewer than `room` samples may come out; only `made` are added.
    const int made = swr_convert(swr_.get(), out.Buffer(), room, in, samples);
    if (made < 0) {
        *error = QStringLiteral("ошибка преобразования");
        return false;
    }
    return out.Add(made, error);
}

} // namespace media::detail
