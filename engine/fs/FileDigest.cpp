#include "engine/fs/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LH_SHA_INSTRUCTIONS 1
#endif

namespace {

constexpr quint32 kInitial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};

inline quint32 Rotl(quint32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// The portable compression of 64-byte blocks.
void PortableBlocks(quint32 *state, const unsigned char *data, qsizetype count)
{
    for (; count > 0; --count, data += 64) {
        quint32 w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = quint32(data[4 * i]) << 24 | quint32(data[4 * i + 1]) << 16 |
                   quint32(data[4 * i + 2]) << 8 | quint32(data[4 * i + 3]);
        for (int i = 16; i < 80; ++i)
            w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        quint32 a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (int i = 0; i < 80; ++i) {
            quint32 f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            const quint32 t = Rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = Rotl(b, 30);
            b = a;
            a = t;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

#ifdef LH_SHA_INSTRUCTIONS

#define LH_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Four rounds of group `g` (0…19) on the message words in m[], which it also carries forward
// to the words of the groups after it.
template <int G>
LH_SHA_TARGET inline void Group(__m128i &abcd, __m128i &e0, __m128i &e1, __m128i *m)
{
    constexpr int f = G / 5;
    __m128i &x = m[G % 4];
    // The E of these rounds: E0 and E1 take turns, the one not used now keeps ABCD for the next.
    __m128i &e = G % 2 == 0 ? e0 : e1;
    __m128i &next = G % 2 == 0 ? e1 : e0;
    if (G == 0)
        e = _mm_add_epi32(e, x);
    else
        e = _mm_sha1nexte_epu32(e, x);
    next = abcd;
    if (G >= 3 && G <= 18)
        m[(G + 1) % 4] = _mm_sha1msg2_epu32(m[(G + 1) % 4], x);
    abcd = _mm_sha1rnds4_epu32(abcd, e, f);
    if (G >= 1 && G <= 16)
        m[(G + 3) % 4] = _mm_sha1msg1_epu32(m[(G + 3) % 4], x);
    if (G >= 2 && G <= 17)
        m[(G + 2) % 4] = _mm_xor_si128(m[(G + 2) % 4], x);
}

template <int... G>
LH_SHA_TARGET inline void Groups(__m128i &abcd, __m128i &e0, __m128i &e1, __m128i *m,
                                 std::integer_sequence<int, G...>)
{
    (Group<G>(abcd, e0, e1, m), ...);
}

LH_SHA_TARGET void ShaBlocks(quint32 *state, const unsigned char *data, qsizetype count)
{
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; count > 0; --count, data += 64) {
        const __m128i abcdBefore = abcd, eBefore = e0;
        __m128i e1 = _mm_setzero_si128();
        // The block's sixteen words, big-endian, four to a register.
        const __m128i order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i)), order);
        Groups(abcd, e0, e1, m, std::make_integer_sequence<int, 20>());
        // Group 19 left the next E in e0.
        e0 = _mm_sha1nexte_epu32(e0, eBefore);
        abcd = _mm_add_epi32(abcd, abcdBefore);
    }
    abcd = _mm_shuffle_epi32(abcd, 0x1B);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), abcd);
    state[4] = quint32(_mm_extract_epi32(e0, 3));
}

bool HasShaInstructions()
{
    static const bool has = __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1") &&
                            __builtin_cpu_supports("ssse3");
    return has;
}

#else

void ShaBlocks(quint32 *state, const unsigned char *data, qsizetype count)
{
    PortableBlocks(state, data, count);
}

bool HasShaInstructions()
{
    return false;
}

#endif

} // namespace

Sha1::Sha1(bool instructions) : instructions_(instructions && HasShaInstructions())
{
    std::memcpy(state_, kInitial, sizeof state_);
}

void Sha1::Blocks(const unsigned char *data, qsizetype count)
{
    if (instructions_)
        ShaBlocks(state_, data, count);
    else
        PortableBlocks(state_, data, count);
}

void Sha1::AddData(QByteArrayView data)
{
    if (data.isEmpty())
        return; // and an empty view may have no data at all
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    qsizetype left = data.size();
    length_ += quint64(left);
    if (pendingSize_ > 0) {
        const qsizetype take = std::min<qsizetype>(64 - pendingSize_, left);
        std::memcpy(pending_ + pendingSize_, p, size_t(take));
        pendingSize_ += take;
        p += take;
        left -= take;
        if (pendingSize_ < 64)
            return;
        Blocks(pending_, 1);
        pendingSize_ = 0;
    }
    if (left >= 64)
        Blocks(p, left / 64);
    p += left / 64 * 64;
    left %= 64;
    std::memcpy(pending_, p, size_t(left));
    pendingSize_ = left;
}

QByteArray Sha1::Result()
{
    const quint64 bits = length_ * 8;
    unsigned char tail[128] = {};
    std::memcpy(tail, pending_, size_t(pendingSize_));
    tail[pendingSize_] = 0x80;
    const qsizetype total = pendingSize_ + 1 + 8 <= 64 ? 64 : 128;
    for (int i = 0; i < 8; ++i)
        tail[total - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    Blocks(tail, total / 64);
    QByteArray digest(20, Qt::Uninitialized);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = char(state_[i] >> (24 - 8 * j));
    return digest;
}

QByteArray HeadTailDigest(const QByteArray &path, qint64 size)
{
    constexpr qint64 kBlock = qint64(64) << 10;
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    Sha1 hash;
    hash.AddData(f.read(kBlock));
    if (size > kBlock && f.seek(qMax(kBlock, size - kBlock)))
        hash.AddData(f.read(kBlock));
    return hash.Result().toHex().left(16);
}
