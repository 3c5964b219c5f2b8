#pragma once
// FFmpeg's codec as one of ours.
#include "media/AvPtr.h"
#include "media/Convert.h"

namespace media::detail {

Codec CodecOf(AVCodecID id);

} // namespace media::detail
