#pragma once
// LAME through libavcodec, fed whole frames from a FIFO, into FFmpeg's MP3 muxer on a seekable
// output so that it writes the Xing/LAME header (the exact length and the encoder's delay and
// padding, for gapless playback and a right VBR length). The muxer writes no tag of its own.
#include "media/AvPtr.h"
#include "media/Convert.h"
#include "media/Io.h"
#include "media/Resampler.h"

#include <QString>

namespace media::detail {

class LoudnessMeter;

class Mp3Writer final : public SampleSink {
public:
    Mp3Writer() = default;
    Mp3Writer(const Mp3Writer &) = delete;
    Mp3Writer &operator=(const Mp3Writer &) = delete;
    ~Mp3Writer() override;

    bool Open(int rate, int channels, Quality quality, OutputFile &output, QString *error);
    const AVChannelLayout &Layout() const override { return encoder_->ch_layout; }
    AVSampleFormat Format() const override { return encoder_->sample_fmt; }
    int Rate() const override { return encoder_->sample_rate; }

    // Every sample added from now on is scaled by `factor` (the leveling's gain).
    void SetGain(double factor) { gain_ = factor; }
    // Every sample added from now on is measured too (before the gain), while the encoder
    // takes float samples (LAME does).
    void SetMeter(LoudnessMeter *meter) { meter_ = meter; }
    // Room for `samples` samples in Buffer(), in the encoder's format.
    bool Reserve(int samples) override;
    uint8_t **Buffer() const override { return buffer_; }
    // Queues the first `samples` samples of Buffer() and encodes every full frame.
    bool Add(int samples, QString *error) override;
    // Encodes what is left, drains the encoder and completes the file's header.
    bool Finish(QString *error);

private:
    bool Encode(bool drain, QString *error);
    void Scale(int samples);
    bool WriteError(int err, QString *error) const;

    OutputFile *output_ = nullptr;
    AvPtr<AVCodecContext> encoder_;
    AVFormatContext *muxer_ = nullptr;
    AvPtr<AVAudioFifo> fifo_;
    AvPtr<AVFrame> frame_;
    AvPtr<AVPacket> packet_;
    uint8_t **buffer_ = nullptr;
    int capacity_ = 0;
    int64_t pts_ = 0;
    double gain_ = 1;
    LoudnessMeter *meter_ = nullptr;
};

} // namespace media::detail
