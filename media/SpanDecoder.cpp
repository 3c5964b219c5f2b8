#include "media/SpanDecoder.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace media::detail {

namespace {

// Drops the first `samples` of the frame: its planes start later.
void DropFront(AVFrame *frame, int samples)
{
    const auto format = AVSampleFormat(frame->format);
    const int bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int planes = planar ? frame->ch_layout.nb_channels : 1;
    const int step = samples * bytes * (planar ? 1 : frame->ch_layout.nb_channels);
    for (int p = 0; p < planes; ++p)
        frame->extended_data[p] += step;
    frame->nb_samples -= samples;
}

} // namespace

int SpanDecoder::Next(AVFrame *frame, QString *error)
{
    if (!cut_)
        return decoder_.Next(frame, error);
    for (;;) {
        const int got = decoder_.Next(frame, error);
        if (got <= 0) {
            if (got == 0 && span_.endCd >= 0 && position_ > 0 &&
                position_ < CdToSamples(span_.endCd, lastRate_)) {
                *error = QStringLiteral("образ короче, чем указано в листе CUE");
                return AVERROR_INVALIDDATA;
            }
            return got;
        }
        lastRate_ = frame->sample_rate;
        const qint64 first = CdToSamples(span_.startCd, frame->sample_rate);
        const qint64 end = span_.endCd < 0 ? -1 : CdToSamples(span_.endCd, frame->sample_rate);
        const qint64 at = position_;
        position_ += frame->nb_samples;
        if (end >= 0 && at >= end) {
            av_frame_unref(frame);
            return 0;
        }
        if (position_ <= first) {
            av_frame_unref(frame);
            continue;
        }
        if (end >= 0 && position_ > end)
            frame->nb_samples -= int(position_ - end);
        if (at < first)
            DropFront(frame, int(first - at));
        return 1;
    }
}

} // namespace media::detail
