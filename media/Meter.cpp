/*
 * Wraps one libebur128 state per measured stream. Samples come in planar or interleaved, and Feed
 * cuts them at each 100 ms boundary so that the momentary loudness of every finished 400 ms gating
 * block lands in the histogram. Result then reads the integrated loudness, the highest true peak
 * over all channels, and the length from the samples counted.
 */
#include "media/Meter.h"

#include <algorithm>
#include <cmath>

namespace media::detail {

// block_ rounds 100 ms to the nearest sample: 44100 Hz gives (44100+5)/10 = 4410, and 22050 Hz
// gives 2205. It is at least 1, so Feed always advances.
LoudnessMeter::LoudnessMeter(int channels, int rate)
    : channels_(channels), rate_(rate),
      state_(ebur128_init(unsigned(channels), unsigned(rate),
                          EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK)),
      block_(std::max(1, (rate + 5) / 10))
{
}

LoudnessMeter::~LoudnessMeter()
{
    if (state_)
        ebur128_destroy(&state_);
}

// libebur128 closes a gating block (the last 400 ms) at every 100 ms from the fourth on; fed up
// to each such point, its momentary loudness is that block's, which goes into the histogram.
bool LoudnessMeter::Feed(const float *data, int samples)
{
    while (samples > 0) {
        // Never crosses a block boundary, so the momentary reading below is taken exactly at a
        // block's end.
        const int take = std::min(samples, block_ - inBlock_);
        if (ebur128_add_frames_float(state_, data, size_t(take)) != EBUR128_SUCCESS)
            return false;
        data += size_t(take) * size_t(channels_);
        samples -= take;
        inBlock_ += take;
        if (inBlock_ == block_) {
            inBlock_ = 0;
            double momentary = -HUGE_VAL;
            // The first three 100 ms steps do not yet fill a 400 ms block. A block whose momentary
            // read fails keeps -HUGE_VAL, which Add drops as below the absolute gate.
            if (++blocks_ >= 4 && ebur128_loudness_momentary(state_, &momentary) == EBUR128_SUCCESS)
                histogram_.Add(momentary);
        }
    }
    return true;
}

bool LoudnessMeter::AddPlanar(const float *const *planes, int samples)
{
    // Zero or negative samples add nothing and count as success, unless ebur128_init failed.
    if (!state_ || samples <= 0)
        return state_ != nullptr;
    interleaved_.resize(size_t(samples) * size_t(channels_));
    for (int c = 0; c < channels_; ++c) {
        const float *plane = planes[c];
        for (int i = 0; i < samples; ++i)
            interleaved_[size_t(i) * size_t(channels_) + size_t(c)] = plane[i];
    }
    samples_ += samples;
    return Feed(interleaved_.data(), samples);
}

bool LoudnessMeter::AddInterleaved(const float *data, int samples)
{
    if (!state_ || samples <= 0)
        return state_ != nullptr;
    samples_ += samples;
    return Feed(data, samples);
}

std::optional<Loudness> LoudnessMeter::Result(QString *error) const
{
    double lufs = -HUGE_VAL;
    if (!state_ || ebur128_loudness_global(state_, &lufs) != EBUR128_SUCCESS ||
        !std::isfinite(lufs)) {
        *error = QStringLiteral("в файле тишина: громкость не измерить");
        return std::nullopt;
    }
    double peak = 0;
    for (int c = 0; c < channels_; ++c) {
        double p = 0;
        if (ebur128_true_peak(state_, unsigned(c), &p) == EBUR128_SUCCESS)
            peak = std::max(peak, p);
    }
    Loudness l;
    l.lufs = lufs;
    // The highest linear peak of any channel, in dB. A peak of 0 (every channel silent) becomes
    // -120 rather than minus infinity.
    l.peakDb = peak > 0 ? 20 * std::log10(peak) : -120;
    // The length comes from the frames counted: 96000 frames at 48000 Hz give 2000 ms.
    l.durationMs = rate_ > 0 ? samples_ * 1000 / rate_ : 0;
    l.blocks = histogram_;
    return l;
}

} // namespace media::detail
