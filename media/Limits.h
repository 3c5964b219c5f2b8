#pragma once
// The bounds that keep a hostile or damaged file from taking unbounded memory or time.
#include <cstdint>

namespace media::detail {

constexpr int kMaxChannels = 64;
constexpr int kMaxSampleRate = 1'536'000;
// A cover bigger than this is left out rather than decoded.
constexpr int64_t kMaxCoverBytes = 20 * 1024 * 1024;
constexpr int kMaxCoverSide = 10'000;
constexpr int64_t kMaxCoverPixels = 40'000'000;
// The embedded cover's largest side, and the most its JPEG may take in the tag.
constexpr int kCoverSide = 500;
constexpr int kMaxCoverJpegBytes = 256 * 1024;
// A text frame longer than this is cut: a player shows no more, and the tag stays small.
constexpr int kMaxTagChars = 1000;

} // namespace media::detail
