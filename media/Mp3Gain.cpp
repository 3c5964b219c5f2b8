#include "media/Mp3Gain.h"

#include <algorithm>
#include <cstring>

namespace media::detail {

namespace {

struct Frame {
    qsizetype length = 0;
    bool mpeg1 = false, mono = false, crc = false;
};

// A Layer III frame header at `p`, or a length of 0.
Frame ParseHeader(const uchar *p)
{
    static const int kRates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kRates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int kSampleRates[] = {44100, 48000, 32000};
    Frame f;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return f;
    const int version = (p[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (p[1] >> 1) & 3;   // 1: Layer III
    const int rateIndex = p[2] >> 4, srIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer != 1 || rateIndex == 0 || rateIndex == 15 || srIndex == 3)
        return f;
    f.mpeg1 = version == 3;
    const int bitRate = (f.mpeg1 ? kRates1 : kRates2)[rateIndex] * 1000;
    const int sampleRate = kSampleRates[srIndex] >> (f.mpeg1 ? 0 : version == 2 ? 1 : 2);
    f.length = (f.mpeg1 ? 144 : 72) * bitRate / sampleRate + ((p[2] >> 1) & 1);
    f.mono = (p[3] >> 6) == 3;
    f.crc = (p[1] & 1) == 0;
    return f;
}

int SideInfoBytes(const Frame &f)
{
    return f.mpeg1 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17);
}

int GetBits(const uchar *p, int bit, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i, ++bit)
        v = (v << 1) | ((p[bit >> 3] >> (7 - (bit & 7))) & 1);
    return v;
}

void SetBits(uchar *p, int bit, int count, int value)
{
    for (int i = count - 1; i >= 0; --i, ++bit) {
        const uchar mask = uchar(1 << (7 - (bit & 7)));
        p[bit >> 3] = ((value >> i) & 1) ? (p[bit >> 3] | mask) : (p[bit >> 3] & ~mask);
    }
}

// CRC-16 (0x8005) over the header's last two bytes and the side information.
quint16 FrameCrc(const uchar *frame, int sideBytes)
{
    quint16 crc = 0xFFFF;
    const auto feed = [&crc](uchar byte) {
        for (int i = 7; i >= 0; --i) {
            const bool top = (crc & 0x8000) != 0;
            const bool bit = (byte >> i) & 1;
            crc = quint16(crc << 1);
            if (top != bit)
                crc ^= 0x8005;
        }
    };
    feed(frame[2]);
    feed(frame[3]);
    for (int i = 0; i < sideBytes; ++i)
        feed(frame[6 + i]);
    return crc;
}

// CRC-16 as LAME's tag has it (reflected 0x8005, from 0).
quint16 LameCrc(const uchar *p, qsizetype size, quint16 crc = 0)
{
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// Where the LAME tag of a Xing/Info frame begins (after the fields its flags name), or -1.
qsizetype LameTagAt(const uchar *frame, const Frame &f)
{
    const qsizetype xing = 4 + (f.crc ? 2 : 0) + SideInfoBytes(f);
    if (xing + 8 > f.length || (memcmp(frame + xing, "Xing", 4) && memcmp(frame + xing, "Info", 4)))
        return -1;
    const int flags = frame[xing + 7];
    const qsizetype lame = xing + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) +
                           ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    return lame + 36 <= f.length ? lame : -1;
}

bool IsHeaderFrame(const uchar *frame, const Frame &f)
{
    const QByteArray at = QByteArray::fromRawData(
        reinterpret_cast<const char *>(frame) + 4 + (f.crc ? 2 : 0) + SideInfoBytes(f), 4);
    const QByteArray vbri =
        f.length >= 40 ? QByteArray::fromRawData(reinterpret_cast<const char *>(frame) + 36, 4)
                       : QByteArray();
    return at == "Xing" || at == "Info" || vbri == "VBRI";
}

void Adjust(uchar *frame, const Frame &f, int steps)
{
    uchar *side = frame + 4 + (f.crc ? 2 : 0);
    const int channels = f.mono ? 1 : 2;
    const int granules = f.mpeg1 ? 2 : 1;
    const int first = f.mpeg1 ? 9 + (f.mono ? 5 : 3) + 4 * channels : 8 + (f.mono ? 1 : 2);
    const int block = f.mpeg1 ? 59 : 63;
    for (int g = 0; g < granules * channels; ++g) {
        const int at = first + g * block + 21; // after part2_3_length and big_values
        SetBits(side, at, 8, std::clamp(GetBits(side, at, 8) + steps, 0, 255));
    }
    if (f.crc) {
        const quint16 crc = FrameCrc(frame, SideInfoBytes(f));
        frame[4] = uchar(crc >> 8);
        frame[5] = uchar(crc);
    }
}

} // namespace

bool AdjustGlobalGain(QByteArray &bytes, qsizetype from, qsizetype end, int steps)
{
    uchar *data = reinterpret_cast<uchar *>(bytes.data());
    end = std::min(end, bytes.size());
    // The LAME tag's music CRC sums every audio frame after the tag's own frame, and the tag's
    // CRC sums that frame up to it: both are made again for the audio as it is now, so that
    // checkers do not take the leveled file for a damaged one. A music CRC that did not match
    // the audio before (another encoder's use of those bytes) is left as it was.
    qsizetype tagFrame = -1, lame = -1, music = -1;
    bool found = false;
    for (qsizetype at = from; at + 4 <= end;) {
        const Frame f = ParseHeader(data + at);
        if (f.length < 4 + 2 + SideInfoBytes(f) + 4 || at + f.length > end) {
            ++at; // not a frame here: look for the next one
            continue;
        }
        if (!found && IsHeaderFrame(data + at, f) && LameTagAt(data + at, f) >= 0) {
            tagFrame = at;
            lame = at + LameTagAt(data + at, f);
            music = at + f.length;
        }
        found = true;
        at += f.length;
    }
    const bool mend =
        steps != 0 && lame >= 0 &&
        LameCrc(data + music, end - music) == quint16((data[lame + 32] << 8) | data[lame + 33]);
    found = false;
    for (qsizetype at = from; at + 4 <= end;) {
        const Frame f = ParseHeader(data + at);
        if (f.length < 4 + 2 + SideInfoBytes(f) + 4 || at + f.length > end) {
            ++at;
            continue;
        }
        if (!IsHeaderFrame(data + at, f))
            Adjust(data + at, f, steps);
        found = true;
        at += f.length;
    }
    if (mend) {
        const quint16 sum = LameCrc(data + music, end - music);
        data[lame + 32] = uchar(sum >> 8);
        data[lame + 33] = uchar(sum);
        const quint16 tag = LameCrc(data + tagFrame, lame + 34 - tagFrame);
        data[lame + 34] = uchar(tag >> 8);
        data[lame + 35] = uchar(tag);
    }
    return found;
}

void AudioRange(const QByteArray &file, qsizetype *from, qsizetype *end)
{
    *from = 0;
    if (file.size() >= 10 && file.startsWith("ID3")) {
        qsizetype size = 0;
        for (int i = 6; i < 10; ++i)
            size = (size << 7) | (uchar(file[i]) & 0x7F);
        *from = std::min<qsizetype>(file.size(), 10 + size + ((file[5] & 0x10) ? 10 : 0));
    }
    *end = file.size();
    if (*end - *from >= 128 && file.mid(*end - 128, 3) == "TAG")
        *end -= 128;
    // An APE tag ends with its 32-byte footer, which gives the size without its header.
    if (*end - *from >= 32 && file.mid(*end - 32, 8) == "APETAGEX") {
        const uchar *f = reinterpret_cast<const uchar *>(file.constData()) + *end - 32;
        const qsizetype size = qsizetype(f[12]) | (qsizetype(f[13]) << 8) |
                               (qsizetype(f[14]) << 16) | (qsizetype(f[15]) << 24);
        const bool header = (f[23] & 0x80) != 0;
        *end = std::max(*from, *end - size - (header ? 32 : 0));
    }
}

} // namespace media::detail
