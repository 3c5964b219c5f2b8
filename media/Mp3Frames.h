#pragma once
// What an MP3's frame headers say about whether a car stereo can play it: the MPEG version and
// layer, the sample rate, the highest bit rate and whether the rate varies. Read from the bytes
// alone (no decoder), from the first frames after an ID3v2 tag.
#include <QByteArray>

#include "core/DeviceLimits.h"

namespace media {

struct Mp3Frames {
    bool found = false;    // frames were found where the file's audio should start
    bool mpeg1 = true;     // every frame MPEG-1 (not MPEG-2 or 2.5)
    bool layer3 = true;    // every frame Layer III
    int sampleRate = 0;    // of the first frame, Hz
    int maxBitRate = 0;    // kbit/s; 0: a free-format frame, whose rate is not in its header
    bool variable = false; // the bit rate changes, or a Xing header says VBR
};
// Reads `head`, the start of the file (64 KiB is plenty).
Mp3Frames ReadMp3Frames(const QByteArray &head);

// Whether a device with `rule` plays such an MP3 as it is; false: it is converted.
bool DevicePlays(const Mp3Frames &frames, Mp3Rule rule);

} // namespace media
