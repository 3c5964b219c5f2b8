#pragma once
// EBU R128 by libebur128: the integrated loudness, the true peak (libebur128's oversampling
// over every sample, as FFmpeg's ebur128 filter measures it) and the loudness of every gating
// block, kept as a histogram so that an album's tracks can later be gated as one.
#include "media/Loudness.h"

#include <QString>

#include <ebur128.h>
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
    bool Feed(const float *data, int samples);

    int channels_, rate_;
    ebur128_state *state_ = nullptr;
    std::vector<float> interleaved_;
    qint64 samples_ = 0;
    int block_ = 1;     // libebur128's 100 ms in samples: a gating block ends every block_
    int inBlock_ = 0;   // samples since the last block's end
    qint64 blocks_ = 0; // 100 ms steps done; a gating block spans four
    BlockHistogram histogram_;
};

} // namespace media::detail
