/*
 * Converts between Windows-1251 and Unicode using one 128-entry table for bytes 0x80..0xFF.
 * Decoding indexes that table directly. Encoding binary-searches a reverse copy, which is sorted
 * while compiling. ISO-8859-5 is mapped by code ranges, with no table.
 */
#include "core/Cp1251.h"

#include <algorithm>
#include <array>

namespace {

// Windows-1251 bytes 0x80..0xFF as Unicode; 0x98 is unassigned and shows as U+FFFD.
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// One entry of the reverse table: a character and its byte.
struct Encoded {
    char16_t c;
    unsigned char byte;
};

// The same table the other way, sorted by character, made by the compiler.
constexpr auto kCp1251Reverse = [] {
    // 127 slots, one for each high byte except 0x98, which is skipped below. So n reaches exactly
    // 127 and no zero entry is left in the table to sort.
    std::array<Encoded, 127> table{};
    std::size_t n = 0;
    for (int i = 0; i < 128; ++i) {
        if (kCp1251High[i] != 0xFFFD)
            table[n++] = {kCp1251High[i], static_cast<unsigned char>(0x80 + i)};
    }
    std::sort(table.begin(), table.end(),
              [](const Encoded &a, const Encoded &b) { return a.c < b.c; });
    return table;
}();

} // namespace

QString DecodeCp1251(const QByteArray &bytes)
{
    // One character per byte, so every slot is written and the size is exact.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = b < 0x80 ? QChar(b) : QChar(kCp1251High[b - 0x80]);
    }
    return text;
}

QByteArray Cp1251ToUtf8(const QByteArray &bytes)
{
    return DecodeCp1251(bytes).toUtf8();
}

int Cp1251Byte(char16_t c)
{
    // Below 0x80, Windows-1251 is the same as ASCII.
    if (c < 0x80)
        return c;
    const auto it = std::lower_bound(kCp1251Reverse.begin(), kCp1251Reverse.end(), c,
                                     [](const Encoded &e, char16_t key) { return e.c < key; });
    // lower_bound gives the first entry not below c, and only an equal character counts. For
    // example, U+0410 gives 0xC0.
    return it != kCp1251Reverse.end() && it->c == c ? it->byte : -1;
}

QByteArray ToCp1251(const QString &text, bool *exact)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    bool ok = true;
    for (const QChar c : text) {
        const int b = Cp1251Byte(c.unicode());
        // Once any unit fails, ok stays false.
        ok = ok && b >= 0;
        // Each UTF-16 unit is mapped on its own, so a surrogate pair becomes two '?'.
        bytes.append(b >= 0 ? char(b) : '?');
    }
    if (exact)
        *exact = ok;
    return bytes;
}

int Iso8859_5Byte(char16_t c)
{
    if (c < 0xA0 || c == 0xA0 || c == 0xAD)
        return c; // ASCII, the C1 controls, the no-break and the soft hyphen as in Latin-1
    if (c == 0x2116)
        return 0xF0; // №
    if (c == 0xA7)
        return 0xFD; // §
    // Ё…Ќ, Ў…я and ё…ќ, ў, џ stand in Unicode's order, two gaps apart (U+040D and U+045D).
    if ((c >= 0x401 && c <= 0x40C) || (c >= 0x40E && c <= 0x44F) || (c >= 0x451 && c <= 0x45C) ||
        c == 0x45E || c == 0x45F)
        return int(c - 0x401 + 0xA1);
    // U+0450, U+045D and U+040D fall here, as does anything else.
    return -1;
}
