#pragma once
// The lossless leveling of an MP3: each granule's global gain moved by whole steps of 1.5 dB
// (2^(1/4) in amplitude), as mp3gain does, so that the audio is never encoded twice.
#include <QByteArray>

namespace media::detail {

constexpr double kGainStepDb = 1.5;

// Moves the global gain of every Layer III frame between `from` and `end` of `bytes` by
// `steps` (clamped to what the field holds), recomputing the CRC of protected frames. The
// Xing/Info/VBRI header frame keeps its fields; a LAME tag in it gets its music CRC and its
// own CRC made again for the moved frames. False when no frame was found.
bool AdjustGlobalGain(QByteArray &bytes, qsizetype from, qsizetype end, int steps);

// Where the MPEG audio of a whole MP3 file lies: after its ID3v2 tag, before an ID3v1 tag and
// an APE tag at its end.
void AudioRange(const QByteArray &file, qsizetype *from, qsizetype *end);

} // namespace media::detail
