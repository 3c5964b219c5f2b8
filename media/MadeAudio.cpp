#include "media/MadeAudio.h"

#include "core/ErrorText.h"

#include <chrono>
#include <cmath>

extern "C" {
#include <libavutil/avstring.h>
}

namespace media::detail {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

// The length that the container states exactly (sample counts, granules, a Xing header), or
// -1 when FFmpeg estimated it from the bit rate.
double StatedSeconds(const SourceFile &source)
{
    const AVStream *audio = source.Audio();
    if (source.Format()->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE ||
        audio->duration <= 0 || audio->duration == AV_NOPTS_VALUE)
        return -1;
    return double(audio->duration) * av_q2d(audio->time_base);
}

// MP4 states the exact length in its edit list, and the decoder's last frame runs past it.
double TrimmedSeconds(const SourceFile &source)
{
    return av_match_name("mp4", source.Format()->iformat->name) ? StatedSeconds(source) : -1;
}

} // namespace

MadeAudio MakeAudio(SourceFile &source, const ImageSpan *span, bool ownRate,
                    const std::function<SampleSink *(int rate, int channels, QString *error)> &open,
                    const std::function<bool(qint64 msDone)> &progress, QString *error)
{
    MadeAudio made;
    SpanDecoder decoder(span);
    made.cut = decoder.Cuts();
    AvPtr<AVFrame> frame(av_frame_alloc());
    if (!frame) {
        *error = SystemErrorText(ENOMEM);
        return made;
    }
    if (!decoder.Open(source, error))
        return made;
    int got = decoder.Next(frame.get(), error);
    if (got == 0)
        *error = QStringLiteral("в файле нет звука");
    if (got <= 0)
        return made;
    SampleSink *sink = open(ownRate ? frame->sample_rate : MadeRate(frame->sample_rate),
                            MadeChannels(frame->ch_layout.nb_channels), error);
    if (!sink)
        return made;
    // The clock runs from before the first report, so that a slow first answer brings the next.
    auto reported = Clock::now();
    if (progress && !progress(0)) {
        made.status = MadeAudio::Cancelled;
        return made;
    }
    Resampler resampler;
    // A track of an image ends where its span does.
    const double end = made.cut ? -1 : TrimmedSeconds(source);
    while (got > 0) {
        if (end > 0 && made.seconds + double(frame->nb_samples) / frame->sample_rate > end) {
            frame->nb_samples =
                std::max(0, int(std::lround((end - made.seconds) * frame->sample_rate)));
            got = 0; // what follows is the encoder's padding
        }
        ++made.frames;
        made.seconds += double(frame->nb_samples) / frame->sample_rate;
        const bool added = resampler.Convert(frame.get(), *sink, error);
        av_frame_unref(frame.get());
        if (!added)
            return made;
        if (progress && Clock::now() - reported >= kProgressEvery) {
            reported = Clock::now();
            if (!progress(qint64(made.seconds * 1000))) {
                made.status = MadeAudio::Cancelled;
                return made;
            }
        }
        if (got > 0)
            got = decoder.Next(frame.get(), error);
    }
    if (got < 0 || !resampler.Flush(*sink, error))
        return made;
    made.status = MadeAudio::Done;
    return made;
}

bool CutShort(const SourceFile &source, const MadeAudio &made)
{
    const double stated = made.cut ? -1 : StatedSeconds(source);
    return stated > 0 && made.seconds < stated - 0.5 - stated * 0.02;
}

} // namespace media::detail
