#include "media/Meter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ebur128.h>
#include <numbers>

namespace media::detail {

namespace {

constexpr int kTaps = 12;  // per phase
constexpr int kPhases = 3; // the points between two samples at a quarter, a half, three quarters

// Windowed-sinc interpolation from the 12 samples around a gap, and the most it can gain over
// the largest of them.
struct Interpolator {
    std::array<std::array<float, kTaps>, kPhases> h{};
    double gain = 1;
    Interpolator()
    {
        for (int p = 0; p < kPhases; ++p) {
            double sum = 0, absSum = 0;
            for (int k = 0; k < kTaps; ++k) {
                // Sample k of the window (0 the oldest) to the point between samples 5 and 6.
                const double d = k - 5 - (p + 1) / 4.0;
                const double sinc =
                    d == 0 ? 1 : std::sin(std::numbers::pi * d) / (std::numbers::pi * d);
                const double window = 0.5 * (1 + std::cos(std::numbers::pi * d / 6.5));
                h[p][k] = float(sinc * window);
                sum += h[p][k];
            }
            for (float &c : h[p]) {
                c = float(c / sum);
                absSum += std::abs(c);
            }
            gain = std::max(gain, absSum);
        }
    }
};

const Interpolator &Filter()
{
    static const Interpolator filter;
    return filter;
}

} // namespace

struct LoudnessMeter::Peak {
    std::vector<float> run; // the last samples of the previous block, then this block's
    float peak = 0;
};

LoudnessMeter::LoudnessMeter(int channels, int rate)
    : channels_(channels), rate_(rate),
      state_(ebur128_init(unsigned(channels), unsigned(rate), EBUR128_MODE_I)),
      peaks_(size_t(std::max(channels, 0)))
{
}

LoudnessMeter::~LoudnessMeter()
{
    if (state_)
        ebur128_destroy(&state_);
}

// The continuous signal's peak lies beside a local maximum of the samples (short of content
// at the very top of the band, which the encoder drops anyway); only the gaps around one whose
// sample comes within the interpolator's gain of the peak so far are computed, and a block
// whose loudest sample cannot come that close is skipped whole.
void LoudnessMeter::TrackBlock(Peak &p, const float *x, int samples, int stride)
{
    const Interpolator &f = Filter();
    const size_t kept = p.run.size();
    p.run.resize(kept + size_t(samples));
    float high = 0;
    for (int i = 0; i < samples; ++i) {
        const float v = x[size_t(i) * size_t(stride)];
        p.run[kept + size_t(i)] = v;
        high = std::max(high, std::abs(v));
    }
    const float *w = p.run.data();
    const qsizetype n = qsizetype(p.run.size());
    float gate = high;
    for (size_t i = 0; i < kept; ++i)
        gate = std::max(gate, std::abs(w[i]));
    if (float(gate * f.gain) >= p.peak) {
        // Gap (m, m+1) is interpolated from samples m-5 … m+6; the last ones wait for the next
        // block, which begins with them.
        for (qsizetype m = std::max<qsizetype>(5, qsizetype(kept) - 6); m + 6 < n; ++m) {
            const float a = std::abs(w[m]), b = std::abs(w[m + 1]);
            const bool beside =
                (a >= std::abs(w[m - 1]) && a >= b) || (b >= a && b >= std::abs(w[m + 2]));
            if (!beside || float(std::max(a, b) * f.gain) < p.peak)
                continue;
            for (const auto &h : f.h) {
                float y = 0;
                for (int k = 0; k < kTaps; ++k)
                    y += h[size_t(k)] * w[m - 5 + k];
                p.peak = std::max(p.peak, std::abs(y));
            }
        }
    }
    p.peak = std::max(p.peak, high);
    // What the next block's first gaps need.
    const qsizetype keep = std::min<qsizetype>(n, kTaps + 1);
    std::copy(p.run.end() - keep, p.run.end(), p.run.begin());
    p.run.resize(size_t(keep));
}

bool LoudnessMeter::AddPlanar(const float *const *planes, int samples)
{
    if (!state_ || samples <= 0)
        return state_ != nullptr;
    interleaved_.resize(size_t(samples) * size_t(channels_));
    for (int c = 0; c < channels_; ++c) {
        const float *plane = planes[c];
        for (int i = 0; i < samples; ++i)
            interleaved_[size_t(i) * size_t(channels_) + size_t(c)] = plane[i];
        TrackBlock(peaks_[size_t(c)], plane, samples, 1);
    }
    samples_ += samples;
    return ebur128_add_frames_float(state_, interleaved_.data(), size_t(samples)) ==
           EBUR128_SUCCESS;
}

bool LoudnessMeter::AddInterleaved(const float *data, int samples)
{
    if (!state_ || samples <= 0)
        return state_ != nullptr;
    for (int c = 0; c < channels_; ++c)
        TrackBlock(peaks_[size_t(c)], data + c, samples, channels_);
    samples_ += samples;
    return ebur128_add_frames_float(state_, data, size_t(samples)) == EBUR128_SUCCESS;
}

std::optional<Loudness> LoudnessMeter::Result(QString *error) const
{
    double lufs = -HUGE_VAL;
    if (!state_ || ebur128_loudness_global(state_, &lufs) != EBUR128_SUCCESS ||
        !std::isfinite(lufs)) {
        *error = QStringLiteral("в файле тишина: громкость не измерить");
        return std::nullopt;
    }
    float peak = 0;
    for (const Peak &p : peaks_)
        peak = std::max(peak, p.peak);
    Loudness l;
    l.lufs = lufs;
    l.peakDb = peak > 0 ? 20 * std::log10(double(peak)) : -120;
    l.durationMs = rate_ > 0 ? samples_ * 1000 / rate_ : 0;
    return l;
}

} // namespace media::detail
