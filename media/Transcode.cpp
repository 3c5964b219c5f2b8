/*
 * Encodes one source, or one span of an image, to MP3 by driving MakeAudio with an Mp3Writer as
 * its sink. The writer is opened inside the callback once MakeAudio knows the rate and channels,
 * and the optional loudness meter is attached to it there. After decoding, a cut-short source
 * fails the run; otherwise the writer finishes and the duration and measure are filled in.
 */
#include "media/Transcode.h"

#include "media/MadeAudio.h"
#include "media/Meter.h"
#include "media/Mp3Writer.h"

#include <cmath>
#include <memory>

namespace media::detail {

ConvertResult Transcode(SourceFile &source, OutputFile &output, Quality quality, double gainDb,
                        std::optional<Loudness> *measured,
                        const std::function<bool(qint64 msDone)> &progress, const ImageSpan *span)
{
    ConvertResult result;
    Mp3Writer writer;
    std::unique_ptr<LoudnessMeter> meter;
    // Called back by MakeAudio. The gain becomes a linear factor: -6 dB gives about 0.501. The
    // meter runs at writer.Rate(), the encoder's rate, which may differ from the source's.
    const auto open = [&](int rate, int channels, QString *error) -> SampleSink * {
        if (!writer.Open(rate, channels, quality, output, error))
            return nullptr;
        writer.SetGain(std::pow(10.0, gainDb / 20));
        if (measured) {
            meter = std::make_unique<LoudnessMeter>(channels, writer.Rate());
            writer.SetMeter(meter.get());
        }
        return &writer;
    };
    const MadeAudio made = MakeAudio(source, span, false, open, progress, &result.error);
    if (made.status == MadeAudio::Cancelled)
        result.status = ConvertResult::Cancelled;
    if (made.status != MadeAudio::Done)
        return result;
    if (CutShort(source, made)) {
        result.error = QStringLiteral("файл обрезан");
        return result;
    }
    if (!writer.Finish(&result.error))
        return result;
    // Rounded to the nearest ms: 3.2004 s gives 3200.
    result.durationMs = qint64(made.seconds * 1000 + 0.5);
    result.status = ConvertResult::Done;
    if (meter) {
        QString silence;
        *measured = meter->Result(&silence);
    }
    return result;
}

} // namespace media::detail
