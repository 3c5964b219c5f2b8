/*
 * Decides per byte string whether it is UTF-8 and turns paths into text, or into bytes with the
 * native separator, for a person. IsValidUtf8 is the test that DecodeForDisplay applies first to
 * the whole path. On failure it applies the test to each part between slashes, sending a failing
 * part to DecodeCp1251. DisplayPath and QuotedName build on that decoding.
 */
#include "core/DisplayText.h"

#include "core/Cp1251.h"

#include <QDir>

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
        // The lead byte fixes the count of continuation bytes (n), the smallest code point that
        // form may carry and the lead's payload bits. A stray continuation byte or 0xF8 and above
        // is rejected.
        if ((c & 0xE0) == 0xC0) {
            n = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // The lead and its n continuations must all lie before end; a sequence cut off by the end
        // fails.
        if (end - p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // C0 80 decodes to 0, below its minimum 0x80, so an overlong form is rejected; so are
        // values above 0x10FFFF and the surrogates D800–DFFF.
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
    // The <= makes a final empty part after a trailing slash, so the loop stops only past the end.
    // Each separator byte is copied as it was, '/' or '\\'.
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
    // Where the system separator is already '/', or the path is a URL, the bytes are returned as
    // given.
    if (QDir::separator() == QLatin1Char('/') || path.contains("://"))
        return path;
    return path.replace('/', '\\');
}

QString QuotedName(const QByteArray &name)
{
    return QStringLiteral("«") + DisplayPath(name) + QStringLiteral("»");
}
