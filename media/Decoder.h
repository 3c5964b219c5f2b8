#pragma once
// The audio stream of a source, frame after frame, until its end or its first fault: a file
// that fails to decode half-way is damaged, not a shorter song.
#include "media/AvPtr.h"
#include "media/Io.h"

#include <QString>

namespace media::detail {

class AudioDecoder {
public:
    bool Open(SourceFile &source, QString *error);
    // 1 with the next frame in `frame`, 0 at the end, negative with a reason on a fault.
    int Next(AVFrame *frame, QString *error);
    // After the demuxer was moved (a seek): forgets what the codec held.
    void Restart();

private:
    SourceFile *source_ = nullptr;
    AvPtr<AVCodecContext> codec_;
    AvPtr<AVPacket> packet_;
    bool draining_ = false;
};

} // namespace media::detail
