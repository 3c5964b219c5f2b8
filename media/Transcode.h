#pragma once
// Decoding, resampling and MP3 encoding of one source into an output that holds only the MP3
// frames and the Xing/LAME header; the tags come afterwards.
#include "media/Convert.h"
#include "media/Io.h"
#include "media/SpanDecoder.h"

namespace media::detail {

// `gainDb`: the leveling's gain, applied to the samples before the encoder. With `measured`,
// the audio the encoder takes is measured on the way. With `span`, only that track of an image.
ConvertResult Transcode(SourceFile &source, OutputFile &output, Quality quality, double gainDb,
                        std::optional<Loudness> *measured,
                        const std::function<bool(qint64 msDone)> &progress,
                        const ImageSpan *span = nullptr);

} // namespace media::detail
