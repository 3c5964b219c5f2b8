#include "playlist/LineSplitter.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

constexpr char kCtrlZ = '\x1a';

// The first stop is the nearest of the first of each kind; the C library's memchr scans far
// faster than a loop over bytes, and the later searches only look before the nearest so far.
const char *FindStop(const char *p, const char *end)
{
    const char *stop = end;
    for (const char c : {'\n', '\r', kCtrlZ})
        if (const void *found = std::memchr(p, c, size_t(stop - p)))
            stop = static_cast<const char *>(found);
    return stop;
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
