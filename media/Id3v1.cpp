#include "media/Id3v1.h"

#include "core/Cp1251.h"
#include "core/LatinText.h"

#include <mutex>
#include <taglib/id3v1genres.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace media::detail {

namespace {

// The byte for `c`, or 0 when the code page has none.
char Encode(char16_t c, bool cp1251)
{
    if (c >= 0x20 && c < 0x7F)
        return char(c);
    if (!cp1251)
        return c >= 0xA0 && c <= 0xFF ? char(c) : 0;
    const int b = Cp1251Byte(c);
    return b >= 0x80 ? char(b) : 0;
}

// One transliterator for the process, used under a lock (ICU's are not to be shared between
// threads unguarded; a tag's few words take microseconds). Not a thread_local: with MinGW's
// threads, a thread-local object with a destructor crashes a conversion thread as it ends (a
// call to code that is no longer there). Never destroyed: nothing of ICU runs after main.
QString IcuLatin(const QString &text)
{
    static std::mutex mutex;
    static icu::Transliterator *const latin = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::Transliterator *t =
            icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status);
        if (U_SUCCESS(status))
            return t;
        delete t;
        return static_cast<icu::Transliterator *>(nullptr);
    }();
    if (!latin)
        return {};
    icu::UnicodeString s(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    {
        const std::lock_guard lock(mutex);
        latin->transliterate(s);
    }
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// Russian by our own BGN/PCGN table, which keeps ж, щ, я and ю their sounds where ICU's plain
// Cyrillic-Latin spells «Жук щука» as «Zuk suka» once the marks go; ICU only for the scripts the
// table does not know (Chinese, Greek, …).
QString ToLatin(const QString &text)
{
    const QString latin = LatinLetters(text);
    for (const QChar c : latin) {
        if (c.unicode() >= 0x80)
            return IcuLatin(latin);
    }
    return latin;
}

void AppendEncoded(QByteArray &out, const QString &text, bool cp1251)
{
    for (const QChar c : text) {
        if (const char b = Encode(c.unicode(), cp1251))
            out.append(b);
    }
}

void Put(QByteArray &tag, int at, const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        tag[at + i] = bytes[i];
}

} // namespace

QByteArray Id3v1Text(const QString &text, bool cp1251, int maxBytes)
{
    QByteArray out;
    QString foreign; // a run of characters the code page lacks, spelled out as a whole
    for (const QChar c : text) {
        if (const char b = Encode(c.unicode(), cp1251)) {
            if (!foreign.isEmpty())
                AppendEncoded(out, ToLatin(foreign), cp1251);
            foreign.clear();
            out.append(b);
        } else if (!c.isNull()) {
            foreign.append(c);
        }
        if (out.size() >= maxBytes || foreign.size() > 4 * maxBytes)
            break;
    }
    if (!foreign.isEmpty())
        AppendEncoded(out, ToLatin(foreign), cp1251);
    // One byte is one character in both code pages, so any cut is at a character's boundary.
    return out.left(maxBytes).trimmed();
}

QByteArray RenderId3v1(const TagValues &tags, bool cp1251)
{
    QByteArray tag(128, '\0');
    Put(tag, 0, "TAG");
    Put(tag, 3, Id3v1Text(tags.title, cp1251, 30));
    Put(tag, 33, Id3v1Text(tags.artist, cp1251, 30));
    Put(tag, 63, Id3v1Text(tags.album, cp1251, 30));
    if (tags.year > 0)
        Put(tag, 93, QByteArray::number(tags.year).rightJustified(4, '0'));
    // Bytes 97..124 are the comment; a zero at 125 marks the track number at 126 (ID3v1.1).
    Put(tag, 97, Id3v1Text(tags.comment, cp1251, 28));
    if (tags.track > 0 && tags.track < 256)
        tag[126] = char(tags.track);
    const int genre = tags.genre.isEmpty() ? 255
                                           : TagLib::ID3v1::genreIndex(TagLib::String(
                                                 tags.genre.toStdString(), TagLib::String::UTF8));
    tag[127] = char(genre >= 0 && genre < 256 ? genre : 255);
    return tag;
}

} // namespace media::detail
