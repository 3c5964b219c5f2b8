#include "playlist/Utf8Repair.h"

#include "core/Cp1251.h"

#include <algorithm>

namespace {

// The length of the sequence that lead byte c starts, 0 when c starts none.
int SequenceLength(unsigned char c)
{
    return c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
}

// Whether the byte at `index` (1 to 3) can follow `lead` there: no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool CanFollow(unsigned char lead, int index, unsigned char c)
{
    if ((c & 0xC0) != 0x80)
        return false;
    if (index != 1)
        return true;
    return (lead != 0xE0 || c >= 0xA0) && (lead != 0xED || c <= 0x9F) &&
           (lead != 0xF0 || c >= 0x90) && (lead != 0xF4 || c <= 0x8F);
}

} // namespace

QByteArrayView Utf8Repair::Feed(QByteArrayView block, bool last)
{
    // Most playlists are ASCII, percent-encoding and all: nothing to copy.
    if (pending_.isEmpty() &&
        std::all_of(block.begin(), block.end(), [](char c) { return (c & 0x80) == 0; }))
        return block;
    QByteArray data = std::exchange(pending_, {});
    data.append(block);
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype size = data.size();
    QByteArray &out = out_;
    out.resize(0);
    out.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        qsizetype ascii = i;
        while (ascii < size && bytes[ascii] < 0x80)
            ++ascii;
        out.append(data.constData() + i, ascii - i);
        if ((i = ascii) == size)
            break;
        const unsigned char lead = bytes[i];
        const int length = SequenceLength(lead);
        int valid = length > 0 ? 1 : 0;
        while (valid > 0 && valid < length && i + valid < size &&
               CanFollow(lead, valid, bytes[i + valid]))
            ++valid;
        if (valid > 0 && valid < length && i + valid == size && !last) {
            pending_ = data.sliced(i); // the next block decides
            break;
        }
        if (valid == length && length > 0) {
            out.append(data.constData() + i, length);
            i += length;
        } else {
            out.append(Cp1251ToUtf8(QByteArray(1, char(lead))));
            ++i;
        }
    }
    return out;
}
