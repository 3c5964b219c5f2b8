#include "media/Transcode.h"

#include "core/ErrorText.h"
#include "media/Decoder.h"
#include "media/Meter.h"
#include "media/Mp3Writer.h"
#include "media/Resampler.h"

#include <chrono>
#include <cmath>
#include <memory>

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

// Decoded audio that falls well short of the stated length: the file lost its end.
bool CutShort(double decoded, double stated)
{
    return stated > 0 && decoded < stated - 0.5 - stated * 0.02;
}

} // namespace

ConvertResult Transcode(SourceFile &source, OutputFile &output, Quality quality, double gainDb,
                        std::optional<Loudness> *measured,
                        const std::function<bool(qint64 msDone)> &progress,
                        const ImageSpan *span)
{
    ConvertResult result;
    SpanDecoder decoder(span);
    AvPtr<AVFrame> frame(av_frame_alloc());
    if (!frame) {
        result.error = SystemErrorText(ENOMEM);
        return result;
    }
    if (!decoder.Open(source, &result.error))
        return result;
    // The first frame tells the real rate and channels; headers can be wrong.
    int got = decoder.Next(frame.get(), &result.error);
    if (got == 0)
        result.error = QStringLiteral("в файле нет звука");
    if (got <= 0)
        return result;

    Mp3Writer writer;
    const int channels = MadeChannels(frame->ch_layout.nb_channels);
    if (!writer.Open(MadeRate(frame->sample_rate), channels, quality, output, &result.error))
        return result;
    writer.SetGain(std::pow(10.0, gainDb / 20));
    std::unique_ptr<LoudnessMeter> meter;
    if (measured) {
        meter = std::make_unique<LoudnessMeter>(channels, writer.Rate());
        writer.SetMeter(meter.get());
    }

    Resampler resampler;
    double seconds = 0; // of decoded audio, at whatever rate each frame has
    auto reported = Clock::now();
    if (progress && !progress(0)) {
        result.status = ConvertResult::Cancelled;
        return result;
    }
    // A track of an image ends where its span does.
    const double end = decoder.Cuts() ? -1 : TrimmedSeconds(source);
    while (got > 0) {
        if (end > 0 && seconds + double(frame->nb_samples) / frame->sample_rate > end) {
            frame->nb_samples = std::max(0, int(std::lround((end - seconds) * frame->sample_rate)));
            got = 0; // what follows is the encoder's padding
        }
        seconds += double(frame->nb_samples) / frame->sample_rate;
        if (!resampler.Convert(frame.get(), writer, &result.error))
            return result;
        av_frame_unref(frame.get());
        if (progress && Clock::now() - reported >= kProgressEvery) {
            reported = Clock::now();
            if (!progress(qint64(seconds * 1000))) {
                result.status = ConvertResult::Cancelled;
                return result;
            }
        }
        if (got > 0)
            got = decoder.Next(frame.get(), &result.error);
    }
    if (got < 0)
        return result;
    if (!decoder.Cuts() && CutShort(seconds, StatedSeconds(source))) {
        result.error = QStringLiteral("файл обрезан");
        return result;
    }
    if (!resampler.Flush(writer, &result.error) || !writer.Finish(&result.error))
        return result;
    result.durationMs = qint64(seconds * 1000 + 0.5);
    result.status = ConvertResult::Done;
    if (meter) {
        QString silence;
        *measured = meter->Result(&silence);
    }
    return result;
}

} // namespace media::detail
