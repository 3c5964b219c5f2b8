#pragma once
// The audio of one track of an album image: the decoder's frames cut to a span given in CD
// frames (75 a second), sample-exact. The stream is sought to a point before the span's start;
// the first frame after it is placed by its time, each later one follows it, so the cut falls
// where a reader of the whole image would put it. A stream whose frames have no time is read
// from its start.
#include "media/Decoder.h"

namespace media::detail {

struct ImageSpan {
    qint64 startCd = 0; // CD frames from the start of the image
    qint64 endCd = -1;  // -1: to the end of the image
};

class SpanDecoder {
public:
    // With no span, the stream as it is.
    explicit SpanDecoder(const ImageSpan *span) : span_(span ? *span : ImageSpan()), cut_(span) {}
    bool Open(SourceFile &source, QString *error)
    {
        source_ = &source;
        return decoder_.Open(source, error);
    }
    // As AudioDecoder::Next, within the span; a span that runs past the stream's end fails.
    int Next(AVFrame *frame, QString *error);
    bool Cuts() const { return cut_; }

private:
    void Seek();

    SourceFile *source_ = nullptr;
    AudioDecoder decoder_;
    bool sought_ = false;  // the seek was tried
    bool placing_ = false; // after a seek: the next frame's time says where it is
    ImageSpan span_;
    bool cut_ = false;
    qint64 position_ = 0; // samples of the stream decoded so far
    int lastRate_ = 0;
};

// The sample of the stream at `cd` CD frames, at `rate` samples a second.
inline qint64 CdToSamples(qint64 cd, int rate)
{
    return cd * rate / 75;
}

} // namespace media::detail
