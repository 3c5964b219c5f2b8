#include "playlist/LineSplitter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kCtrlZ = '\x1a';

// The bytes that end a line or the input; one table look-up per byte keeps the scan cheap.
struct StopTable {
    bool stop[256] = {};
    constexpr StopTable()
    {
        stop[static_cast<unsigned char>('\n')] = true;
        stop[static_cast<unsigned char>('\r')] = true;
        stop[static_cast<unsigned char>(kCtrlZ)] = true;
    }
};
constexpr StopTable kStops;

// Every stop is a control character: eight bytes at a time are passed over while none of them
// is below 0x20, which is nearly every byte of a path or a title.
const char *FindStop(const char *p, const char *end)
{
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kHighs = 0x8080808080808080ULL;
    for (;;) {
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if ((word - 0x20 * kOnes) & ~word & kHighs)
                break; // a byte below 0x20 is among these eight
            p += 8;
        }
        // A tab is below 0x20 too: the eight are looked at one by one, then the scan goes on.
        const char *const part = end - p > 8 ? p + 8 : end;
        for (; p < part; ++p)
            if (kStops.stop[static_cast<unsigned char>(*p)])
                return p;
        if (p == end)
            return p;
    }
}

} // namespace

void LineSplitter::Feed(QByteArrayView block)
{
    const char *p = block.data();
    const char *const end = p + block.size();
    while (p < end && !ended_) {
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        const char *stop = FindStop(p, end);
        if (stop == end) {
            Keep(p, end);
            return;
        }
        if (pending_.isEmpty() && !pendingCut_) {
            // The whole line lies in this block: hand it over without copying.
            const qsizetype length = std::min<qsizetype>(stop - p, kMaxLineBytes);
            if (*stop != kCtrlZ || length > 0)
                sink_.Line(QByteArrayView(p, length), stop - p > kMaxLineBytes);
        } else {
            Keep(p, stop);
            EmitPending();
        }
        if (*stop == kCtrlZ)
            ended_ = true;
        else if (*stop == '\r')
            afterCarriageReturn_ = true;
        p = stop + 1;
    }
}

void LineSplitter::Finish()
{
    if (!pending_.isEmpty() || pendingCut_)
        EmitPending();
}

void LineSplitter::Keep(const char *begin, const char *end)
{
    const qsizetype room = kMaxLineBytes - pending_.size();
    const qsizetype length = end - begin;
    if (length > room)
        pendingCut_ = true;
    pending_.append(begin, std::min(length, room));
}

void LineSplitter::EmitPending()
{
    sink_.Line(pending_, pendingCut_);
    pending_.resize(0); // keeps the capacity for the next line that spans blocks
    pendingCut_ = false;
}
