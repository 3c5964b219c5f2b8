#pragma once
// The one path from a source to the samples a conversion makes of it, for the encoder and for
// the measure of loudness alike, so that what is measured is what is made: decoded (one track's
// span of an image, or the whole stream, ended where an MP4's edit list ends it), then resampled
// and downmixed by the one Resampler to MadeRate and MadeChannels (an MP3 kept as it is: at its
// own rate, since its frames are not encoded again).
#include "media/Io.h"
#include "media/Resampler.h"
#include "media/SpanDecoder.h"

#include <QString>

#include <functional>

namespace media::detail {

struct MadeAudio {
    enum Status { Done, Failed, Cancelled } status = Failed;
    double seconds = 0; // of decoded audio
    qint64 frames = 0;  // decoded frames
    bool cut = false;   // a span of an image, which ends where its span does
};

// Decodes `source` into the sink that `open` gives for the made rate and channels (null with a
// reason in `error`: failed), once the first frame told the real ones (headers can be wrong).
// `progress` is called before the first frame and at least every 0.1 s with the milliseconds
// decoded; false cancels. What the resampler holds at the end is flushed into the sink.
MadeAudio MakeAudio(SourceFile &source, const ImageSpan *span, bool ownRate,
                    const std::function<SampleSink *(int rate, int channels, QString *error)> &open,
                    const std::function<bool(qint64 msDone)> &progress, QString *error);

// Decoded audio that falls well short of the length the container states exactly: the file
// lost its end.
bool CutShort(const SourceFile &source, const MadeAudio &made);

} // namespace media::detail
