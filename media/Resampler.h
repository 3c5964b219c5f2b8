#pragma once
// The one resampling and downmix of decoded audio, shared by the conversion (into the MP3
// encoder) and by the measure of loudness (into the meter), so that what is measured is what
// is made: the same rate, the same channels, the same filter.
#include "media/AvPtr.h"

#include <QString>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace media::detail {

// Players on the road take 44.1 and 48 kHz; everything else becomes 44.1 kHz.
int MadeRate(int sourceRate);
// Mono stays mono; everything else becomes stereo.
int MadeChannels(int sourceChannels);

// Where resampled audio goes: a buffer of its own format, filled and then added.
class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual const AVChannelLayout &Layout() const = 0;
    virtual AVSampleFormat Format() const = 0;
    virtual int Rate() const = 0;
    // Room for `samples` samples in Buffer(), in Format().
    virtual bool Reserve(int samples) = 0;
    virtual uint8_t **Buffer() const = 0;
    // Takes the first `samples` samples of Buffer().
    virtual bool Add(int samples, QString *error) = 0;
};

// The source's frames turned into the sink's rate, channels and sample format. Rebuilt when a
// stream changes its format half-way (chained Ogg streams do).
class Resampler {
public:
    Resampler() = default;
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;
    ~Resampler();

    bool Convert(const AVFrame *frame, SampleSink &out, QString *error);
    // What the filter still holds at the end of the stream.
    bool Flush(SampleSink &out, QString *error) { return !swr_ || Run(nullptr, 0, out, error); }

private:
    bool Setup(const AVFrame *frame, const AVChannelLayout &layout, const SampleSink &out,
               QString *error);
    bool Run(const uint8_t **in, int samples, SampleSink &out, QString *error);

    AvPtr<SwrContext> swr_;
    int inFormat_ = -1;
    int inRate_ = 0;
    AVChannelLayout in_{};
};

} // namespace media::detail
