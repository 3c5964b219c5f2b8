#include "media/Mp3Frames.h"

namespace media {

namespace {

// kbit/s by bit-rate index, for MPEG-1 Layer III and for MPEG-2/2.5 Layer III.
constexpr int kMpeg1Rates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                 112, 128, 160, 192, 224, 256, 320, -1};
constexpr int kMpeg2Rates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1};
constexpr int kMpeg1Layer1[16] = {0,   32,  64,  96,  128, 160, 192, 224,
                                  256, 288, 320, 352, 384, 416, 448, -1};
constexpr int kMpeg1Layer2[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                  128, 160, 192, 224, 256, 320, 384, -1};
constexpr int kRates[3] = {44100, 48000, 32000};

struct Header {
    int version; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int layer;   // 1, 2 or 3
    int bitRate; // kbit/s, 0 free format
    int sampleRate;
    int length; // bytes, 0 when free format
    int sideInfo;
};

bool Parse(const unsigned char *p, Header &h)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    h.version = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int rateIndex = p[2] >> 4;
    const int srIndex = (p[2] >> 2) & 3;
    if (h.version == 1 || layerBits == 0 || rateIndex == 15 || srIndex == 3)
        return false;
    h.layer = 4 - layerBits;
    const bool mpeg1 = h.version == 3;
    h.sampleRate = kRates[srIndex] >> (mpeg1 ? 0 : h.version == 2 ? 1 : 2);
    if (h.layer == 3)
        h.bitRate = mpeg1 ? kMpeg1Rates[rateIndex] : kMpeg2Rates[rateIndex];
    else if (h.layer == 2)
        h.bitRate = mpeg1 ? kMpeg1Layer2[rateIndex] : kMpeg2Rates[rateIndex];
    else
        h.bitRate = mpeg1 ? kMpeg1Layer1[rateIndex] : kMpeg2Rates[rateIndex];
    const int padding = (p[2] >> 1) & 1;
    if (h.bitRate == 0)
        h.length = 0;
    else if (h.layer == 1)
        h.length = (12 * h.bitRate * 1000 / h.sampleRate + padding) * 4;
    else
        h.length = (h.layer == 3 && !mpeg1 ? 72 : 144) * h.bitRate * 1000 / h.sampleRate + padding;
    const bool mono = (p[3] >> 6) == 3;
    h.sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return true;
}

qsizetype Id3v2End(const QByteArray &head)
{
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    const auto b = [&](int i) { return qsizetype(uchar(head[i]) & 0x7F); };
    const qsizetype size = (b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9);
    return 10 + size + ((uchar(head[5]) & 0x10) ? 10 : 0);
}

} // namespace

Mp3Frames ReadMp3Frames(const QByteArray &head)
{
    Mp3Frames out;
    const auto *bytes = reinterpret_cast<const unsigned char *>(head.constData());
    qsizetype at = Id3v2End(head);
    // The first frame is the one followed by another where its length says: stray 0xFF bytes
    // before the audio are not taken for it.
    Header h{};
    for (; at + 4 <= head.size(); ++at) {
        if (!Parse(bytes + at, h))
            continue;
        Header next{};
        if (h.length == 0 || at + h.length + 4 > head.size() || Parse(bytes + at + h.length, next))
            break;
    }
    if (at + 4 > head.size())
        return out;
    out.found = true;
    out.sampleRate = h.sampleRate;
    out.maxBitRate = h.bitRate;
    // A Xing header in the first frame marks VBR; «Info» is LAME's mark of a constant rate.
    const qsizetype tag = at + 4 + h.sideInfo;
    if (tag + 4 <= head.size() && head.mid(tag, 4) == "Xing")
        out.variable = true;
    int first = -1;
    int frames = 0;
    while (at + 4 <= head.size() && Parse(bytes + at, h) && frames < 2000) {
        out.mpeg1 = out.mpeg1 && h.version == 3;
        out.layer3 = out.layer3 && h.layer == 3;
        if (h.bitRate == 0) {
            out.maxBitRate = 0;
            break; // free format: its frames cannot be walked by their headers
        }
        // The first frame of a LAME file is the Xing/Info frame, at a rate of its own.
        if (frames > 0) {
            if (first < 0)
                first = h.bitRate;
            else if (h.bitRate != first)
                out.variable = true;
            out.maxBitRate = std::max(out.maxBitRate, h.bitRate);
        }
        at += h.length;
        ++frames;
    }
    return out;
}

bool DevicePlays(const Mp3Frames &f, Mp3Rule rule)
{
    if (rule == Mp3Rule::Any)
        return true;
    const bool standard = f.found && f.mpeg1 && f.layer3 && f.maxBitRate > 0 &&
                          f.maxBitRate <= 320 &&
                          (f.sampleRate == 32000 || f.sampleRate == 44100 || f.sampleRate == 48000);
    return standard && (rule == Mp3Rule::Standard || !f.variable);
}

} // namespace media
