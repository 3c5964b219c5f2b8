#pragma once
// The source's front cover as a JPEG of at most 500 × 500 for an APIC frame. FFmpeg shows every
// kind of embedded picture (ID3 APIC, FLAC and Vorbis METADATA_BLOCK_PICTURE, MP4 covr, ASF
// WM/Picture) as an attached-picture stream.
#include "media/AvPtr.h"

#include <QByteArray>

namespace media::detail {

// Empty when there is no cover, or it is damaged or too large to decode within bounds.
QByteArray FrontCoverJpeg(const AVFormatContext *format);

} // namespace media::detail
