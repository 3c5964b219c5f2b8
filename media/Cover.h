#pragma once
// The source's front cover as a JPEG of at most 500 × 500 for an APIC frame. FFmpeg shows every
// kind of embedded picture (ID3 APIC, FLAC and Vorbis METADATA_BLOCK_PICTURE, MP4 covr, ASF
// WM/Picture) as an attached-picture stream.
#include "media/AvPtr.h"

#include <QByteArray>

namespace media::detail {

// Empty when there is no cover, or it is damaged or too large to decode within bounds. `side`:
// the most pixels of either side (a device's limit, at most the tag's own 500); a JPEG that
// fits goes in as it is unless it is progressive and `baseline` is asked, which old units
// cannot show.
QByteArray FrontCoverJpeg(const AVFormatContext *format, int side = 500, bool baseline = false);

// True for a JPEG coded progressively (its frame marker SOF2, or another progressive one).
bool IsProgressiveJpeg(const QByteArray &jpeg);

} // namespace media::detail
