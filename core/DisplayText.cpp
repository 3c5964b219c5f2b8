#include "core/DisplayText.h"

#include <QDir>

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

QString DecodeCp1251(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = b < 0x80 ? QChar(b) : QChar(kCp1251High[b - 0x80]);
    }
    return text;
}

} // namespace

bool IsValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int n;
        unsigned min;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) {
            n = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

QString DecodeForDisplay(const QByteArray &bytes)
{
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    // Part by part between slashes: a Windows-1251 name from an old playlist joined to a UTF-8
    // folder keeps the folder's letters.
    QString text;
    text.reserve(bytes.size());
    qsizetype begin = 0;
    while (begin <= bytes.size()) {
        qsizetype end = begin;
        while (end < bytes.size() && bytes[end] != '/' && bytes[end] != '\\')
            ++end;
        const QByteArray part = bytes.mid(begin, end - begin);
        text += IsValidUtf8(part) ? QString::fromUtf8(part) : DecodeCp1251(part);
        if (end < bytes.size())
            text += QLatin1Char(bytes[end]);
        begin = end + 1;
    }
    return text;
}

QString DisplayPath(const QByteArray &path)
{
    const QString text = DecodeForDisplay(path);
    // Paths are carried with '/' on every system; a person on Windows reads backslashes.
    // A URL keeps its own slashes.
    return text.contains(QLatin1String("://")) ? text : QDir::toNativeSeparators(text);
}

QByteArray QtPathBytes(const QString &path)
{
    return path.toUtf8();
}

QByteArray NativeSeparators(QByteArray path)
{
    if (QDir::separator() == QLatin1Char('/') || path.contains("://"))
        return path;
    return path.replace('/', '\\');
}

QString QuotedName(const QByteArray &name)
{
    return QStringLiteral("«") + DisplayPath(name) + QStringLiteral("»");
}

QByteArray Cp1251ToUtf8(const QByteArray &bytes)
{
    return DecodeCp1251(bytes).toUtf8();
}
