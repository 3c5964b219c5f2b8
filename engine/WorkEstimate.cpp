#include "engine/WorkEstimate.h"

#include <algorithm>

namespace {

// Until measured: a USB 3 stick's 100 MB/s, and a converter that makes 100 s of audio a
// second (a few cores at about 30× real time each). A measure replaces each within a moment
// of its first work; the device's may come only once the first converted file is written.
constexpr double kGuessMicrosPerByte = 1.0 / 100;
constexpr double kGuessMicrosPerAudioMs = 10;
// Below these a measure is mostly noise: a cache that took the first bytes at once, a
// converter that has not reported yet.
constexpr qint64 kMeasuredBytes = qint64(1) << 20;
constexpr qint64 kMeasuredWriteMs = 20;
constexpr qint64 kMeasuredMakingMs = 300;

} // namespace

void WorkEstimate::SetTotals(qint64 bytes, qint64 audioMs)
{
    bytesTotal_ = std::max<qint64>(bytes, 0);
    audioTotal_ = std::max<qint64>(audioMs, 0);
}

void WorkEstimate::NoteWrite(qint64 bytes, qint64 ms)
{
    writtenBytes_ += std::max<qint64>(bytes, 0);
    writeMs_ += std::max<qint64>(ms, 0);
}

double WorkEstimate::MicrosPerByte() const
{
    if (writtenBytes_ < kMeasuredBytes || writeMs_ < kMeasuredWriteMs)
        return kGuessMicrosPerByte;
    return double(writeMs_) * 1000 / double(writtenBytes_);
}

double WorkEstimate::MicrosPerAudioMs(qint64 audioMsDone, qint64 makingMs) const
{
    if (audioMsDone <= 0 || makingMs < kMeasuredMakingMs)
        return kGuessMicrosPerAudioMs;
    return double(makingMs) * 1000 / double(audioMsDone);
}

WorkEstimate::Figures WorkEstimate::At(qint64 bytesDone, qint64 audioMsDone, qint64 elapsedMs,
                                       qint64 makingMs) const
{
    bytesDone = std::clamp<qint64>(bytesDone, 0, bytesTotal_);
    audioMsDone = std::clamp<qint64>(audioMsDone, 0, audioTotal_);
    const double perByte = MicrosPerByte();
    const double perAudioMs = audioTotal_ > 0 ? MicrosPerAudioMs(audioMsDone, makingMs) : 0;
    const double done = perByte * double(bytesDone) + perAudioMs * double(audioMsDone);
    const double total = perByte * double(bytesTotal_) + perAudioMs * double(audioTotal_);
    Figures f;
    f.done = qint64(done);
    f.total = qint64(total);
    if (done > 0 && elapsedMs > 0 && total >= done)
        f.remainingMs = qint64(double(elapsedMs) * (total - done) / done + 0.5);
    return f;
}
