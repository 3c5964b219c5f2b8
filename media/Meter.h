#pragma once
// EBU R128 integrated loudness by libebur128, and the true peak by a 4× oversampling of our
// own that looks between samples only where a peak can be: libebur128's true peak
// oversamples every sample and costs more than the decoding it measures.
#include "media/Loudness.h"

#include <QString>

#include <ebur128.h>
#include <memory>
#include <optional>
#include <vector>

namespace media::detail {

class LoudnessMeter {
public:
    LoudnessMeter(int channels, int rate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    int Channels() const { return channels_; }
    int Rate() const { return rate_; }
    // `samples` frames: one plane per channel, or interleaved.
    bool AddPlanar(const float *const *planes, int samples);
    bool AddInterleaved(const float *data, int samples);
    // nullopt with a reason for silence, which has no integrated loudness.
    std::optional<Loudness> Result(QString *error) const;

private:
    struct Peak;
    void TrackBlock(Peak &peak, const float *x, int samples, int stride);

    int channels_, rate_;
    ebur128_state *state_ = nullptr;
    std::vector<Peak> peaks_;
    std::vector<float> interleaved_;
    qint64 samples_ = 0;
};

} // namespace media::detail
