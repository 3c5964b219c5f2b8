/*
 * Cuts an album image's decoded stream to one span, sample-exact. The first Next seeks once, a
 * second before the span. The first frame after that seek is placed by its timestamp, and
 * position_ then counts the samples of every later frame. Frames wholly before the start are
 * dropped. The frames that straddle the start or the end are trimmed, the first by moving its
 * plane pointers, the last by shortening nb_samples. Without a span, frames pass through
 * untouched.
 */
#include "media/SpanDecoder.h"

extern "C" {
#include <libavformat/avformat.h>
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
    // Planar formats move each channel's plane by samples*bytes. Packed formats move one plane by
    // all channels: s16 stereo, 10 samples, moves 40 bytes.
    const int step = samples * bytes * (planar ? 1 : frame->ch_layout.nb_channels);
    for (int p = 0; p < planes; ++p)
        frame->extended_data[p] += step;
    frame->nb_samples -= samples;
}

} // namespace

// A second before the start: decoders that need frames before the one they decode (none of
// the lossless ones) have them, and a seek that lands a little late still lands before.
void SpanDecoder::Seek()
{
    sought_ = true;
    const AVStream *audio = source_->Audio();
    const int rate = audio->codecpar->sample_rate;
    // startCd 750 at 44100 Hz: 441000 - 44100 = 396900. A span starting within the first second
    // gives first <= 0, so there is no seek and counting starts at sample 0.
    const qint64 first = rate > 0 ? CdToSamples(span_.startCd, rate) - rate : 0;
    if (first <= 0)
        return;
    const int64_t ts = av_rescale_q(first, AVRational{1, rate}, audio->time_base) +
                       (audio->start_time != AV_NOPTS_VALUE ? audio->start_time : 0);
    // When the seek fails, placing_ stays false and the stream is read from where it is, counted
    // from zero.
    if (av_seek_frame(source_->Format(), source_->AudioIndex(), ts, AVSEEK_FLAG_BACKWARD) < 0)
        return;
    decoder_.Restart();
    placing_ = true;
}

int SpanDecoder::Next(AVFrame *frame, QString *error)
{
    if (!cut_)
        return decoder_.Next(frame, error);
    if (!sought_)
        Seek();
    for (;;) {
        const int got = decoder_.Next(frame, error);
        if (got > 0 && placing_) {
            placing_ = false;
            const AVStream *audio = source_->Audio();
            const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                    ? frame->best_effort_timestamp
                                    : frame->pts;
            const int64_t start = audio->start_time != AV_NOPTS_VALUE ? audio->start_time : 0;
            const qint64 at = pts == AV_NOPTS_VALUE
                                  ? -1
                                  : av_rescale_q(pts - start, audio->time_base,
                                                 AVRational{1, frame->sample_rate});
            // A frame that begins after the start sample could not be cut there. Its samples
            // before the start are unknown.
            if (at < 0 || at > CdToSamples(span_.startCd, frame->sample_rate)) {
                // Nowhere to place it, or past the start: read from the start and count.
                av_frame_unref(frame);
                if (av_seek_frame(source_->Format(), source_->AudioIndex(), 0,
                                  AVSEEK_FLAG_BACKWARD) < 0) {
                    *error = QStringLiteral("файл повреждён");
                    return AVERROR_INVALIDDATA;
                }
                decoder_.Restart();
                position_ = 0;
                // placing_ is already false, so the rewound stream is counted from zero.
                continue;
            }
            position_ = at;
        }
        if (got <= 0) {
            // The stream ended before the span's end. position_ > 0 spares streams that gave no
            // sound at all.
            if (got == 0 && span_.endCd >= 0 && position_ > 0 &&
                position_ < CdToSamples(span_.endCd, lastRate_)) {
                *error = QStringLiteral("образ короче, чем указано в листе CUE");
                return AVERROR_INVALIDDATA;
            }
            return got;
        }
        lastRate_ = frame->sample_rate;
        const qint64 first = CdToSamples(span_.startCd, frame->sample_rate);
        // Recomputed for each frame from its own rate.
        const qint64 end = span_.endCd < 0 ? -1 : CdToSamples(span_.endCd, frame->sample_rate);
        const qint64 at = position_;
        position_ += frame->nb_samples;
        // A frame that begins at or past the end closes the span as an end of stream.
        if (end >= 0 && at >= end) {
            av_frame_unref(frame);
            return 0;
        }
        if (position_ <= first) {
            av_frame_unref(frame);
            continue;
        }
        // end 1000, at 900, 200 samples: position_ 1100, so 100 samples are kept.
        if (end >= 0 && position_ > end)
            frame->nb_samples -= int(position_ - end);
        // first 500, at 400: the first 100 samples are dropped.
        if (at < first)
            DropFront(frame, int(first - at));
        return 1;
    }
}

} // namespace media::detail
