#include "media/Tags.h"

#include "core/Cp1251.h"
#include "core/DisplayText.h"
#include "core/ErrorText.h"
#include "media/FileIo.h"
#include "media/Id3v1.h"
#include "media/Limits.h"

#include <cerrno>
#include <initializer_list>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace media::detail {

namespace {

// Old text that a tag gave as Latin-1 (an ID3v2.3 frame marked so, which FFmpeg hands on as
// Latin-1), read as the display rule reads old bytes: Windows-1251, where that is what the
// bytes are (many Russian MP3s of the 2000s, and what old stereos show): every byte beyond
// ASCII one of its Cyrillic letters, and every word that holds one Cyrillic throughout. «Café»
// would be «Cafй», so it stays Latin-1.
QString ReadAsOldText(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    bool high = false;
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return text;
        high = high || c.unicode() >= 0x80;
        bytes.append(char(c.unicode()));
    }
    if (!high)
        return text;
    const QString cyrillic = DecodeCp1251(bytes);
    const auto isCyrillic = [](QChar c) { return c.unicode() >= 0x400 && c.unicode() < 0x530; };
    for (qsizetype i = 0; i < cyrillic.size(); ++i) {
        if (text[i].unicode() >= 0x80 && !isCyrillic(cyrillic[i]))
            return text;
    }
    bool word = false; // a Cyrillic word of two letters or more: «Ø» alone stays «Ø», not «Ш»
    for (qsizetype i = 0; i < cyrillic.size();) {
        if (!cyrillic[i].isLetter()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        bool latin = false, russian = false;
        for (; end < cyrillic.size() && cyrillic[end].isLetter(); ++end) {
            latin = latin || cyrillic[end].unicode() < 0x80;
            russian = russian || isCyrillic(cyrillic[end]);
        }
        if (latin && russian)
            return text;
        word = word || (russian && end - i >= 2);
        i = end;
    }
    return word ? cyrillic : text;
}

// The first of `keys` in the stream's dictionary (Ogg keeps its comments there) or the
// container's.
QString Lookup(const AVFormatContext *format, const AVStream *audio,
               std::initializer_list<const char *> keys)
{
    // Only ID3 frames can say Latin-1; Vorbis comments and MP4 atoms are always Unicode.
    const bool id3 = format->iformat && qstrcmp(format->iformat->name, "mp3") == 0;
    for (const AVDictionary *dict : {audio->metadata, format->metadata}) {
        for (const char *key : keys) {
            const AVDictionaryEntry *e = av_dict_get(dict, key, nullptr, 0);
            if (e && e->value && *e->value) {
                const QString text =
                    id3 ? ReadAsOldText(CleanTagText(e->value)) : CleanTagText(e->value);
                if (!text.isEmpty())
                    return text;
            }
        }
    }
    return {};
}

// "3/12" gives 3 and 12; "03" gives 3.
void ParseNumber(const QString &text, int *number, int *total)
{
    const qsizetype slash = text.indexOf(u'/');
    bool ok = false;
    const int n = (slash < 0 ? text : text.left(slash)).trimmed().toInt(&ok);
    if (ok && n > 0 && n < 10000)
        *number = n;
    const int t = slash < 0 ? 0 : text.mid(slash + 1).trimmed().toInt(&ok);
    if (slash >= 0 && ok && t > 0 && t < 10000)
        *total = t;
}

// The first four digits in a row: "1986", "1986-04-01", "01.04.1986".
int ParseYear(const QString &text)
{
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        run = text[i].isDigit() && text[i].unicode() < 0x80 ? run + 1 : 0;
        if (run == 4 && (i + 1 == text.size() || !text[i + 1].isDigit()))
            return text.mid(i - 3, 4).toInt();
    }
    return 0;
}

// The date as ID3v2.4's recording time takes it («1986», «1986-04», «1986-04-01T20:15»), from
// what a tag holds («1986-04-01 20:15» too); empty when it says no more than the year.
QString RecordingDate(const QString &text)
{
    // By hand, not with QRegularExpression: its matching keeps a thread-local stack with a
    // destructor, which crashes a MinGW conversion thread as it ends.
    QString t = text.trimmed();
    const auto digits = [&t](qsizetype at, qsizetype n) {
        if (at + n > t.size())
            return false;
        for (qsizetype i = at; i < at + n; ++i) {
            if (t[i] < u'0' || t[i] > u'9')
                return false;
        }
        return true;
    };
    const auto is = [&t](qsizetype at, char16_t c) { return at < t.size() && t[at] == c; };
    if (t.size() <= 4 || !digits(0, 4) || !is(4, u'-') || !digits(5, 2))
        return {};
    qsizetype end = 7;
    if (end < t.size()) {
        if (!is(end, u'-') || !digits(end + 1, 2))
            return {};
        end += 3;
        if (end < t.size()) {
            if ((!is(end, u'T') && !is(end, u' ')) || !digits(end + 1, 2) || !is(end + 3, u':') ||
                !digits(end + 4, 2))
                return {};
            end += 6;
            if (end < t.size()) {
                if (!is(end, u':') || !digits(end + 1, 2))
                    return {};
                end += 3;
            }
        }
    }
    if (end != t.size())
        return {};
    return t.replace(u' ', u'T');
}

// The comment of the ID3v1 tag at the end of `file`, decoded as the display reads old text;
// empty when there is none.
QString Id3v1Comment(TagLib::File &file)
{
    if (file.length() < 128)
        return {};
    file.seek(-128, TagLib::File::End);
    const TagLib::ByteVector tag = file.readBlock(128);
    if (tag.size() != 128 || !tag.startsWith("TAG"))
        return {};
    // ID3v1.1 keeps the track number in the comment's last two bytes, after a zero.
    const bool v11 = tag[125] == '\0' && tag[126] != '\0';
    QByteArray comment(tag.data() + 97, v11 ? 28 : 30);
    comment.truncate(qsizetype(qstrnlen(comment.constData(), size_t(comment.size()))));
    return CleanTagText(DecodeForDisplay(comment.trimmed()));
}

// The pictures of an MP3 copied as it is: the one the new front cover replaces (the first
// front cover, or else the first untyped one, as FrontCoverJpeg takes it) goes, its
// description kept for the new one; the others stay when `keepOthers`.
TagLib::String TakeFrontCover(TagLib::ID3v2::Tag &tag, bool keepOthers)
{
    using Picture = TagLib::ID3v2::AttachedPictureFrame;
    const TagLib::ID3v2::FrameList pictures = tag.frameList("APIC");
    Picture *front = nullptr;
    for (const auto type : {Picture::FrontCover, Picture::Other}) {
        for (TagLib::ID3v2::Frame *f : pictures) {
            auto *picture = dynamic_cast<Picture *>(f);
            if (!front && picture && picture->type() == type)
                front = picture;
        }
    }
    const TagLib::String description = front ? front->description() : TagLib::String();
    for (TagLib::ID3v2::Frame *f : pictures) {
        if (f == front || !keepOthers)
            tag.removeFrame(f, true);
    }
    return description;
}

TagLib::String ToTagLib(const QString &text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

void AddText(TagLib::ID3v2::Tag &tag, const char *id, const QString &text)
{
    if (text.isEmpty())
        return;
    // UTF-16 with a byte-order mark, the one Unicode form that ID3v2.3 readers all take.
    auto *frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF16);
    frame->setText(ToTagLib(text));
    tag.addFrame(frame);
}

QString Numbered(int number, int total)
{
    if (number <= 0)
        return {};
    return total > 0 ? QStringLiteral("%1/%2").arg(number).arg(total) : QString::number(number);
}

bool AppendId3v1(const QByteArray &path, const QByteArray &tag, QString *error)
{
    const int fd = OpenForAppending(path);
    bool ok = fd >= 0 && WriteTo(fd, tag.constData(), int(tag.size())) == tag.size();
    const int err = errno;
    if (fd >= 0)
        ok = CloseFile(fd) && ok;
    if (!ok)
        *error = SystemErrorText(err ? err : EIO);
    return ok;
}

} // namespace

QString CleanTagText(const QString &text)
{
    QString out = text.left(kMaxTagChars + 1);
    for (QChar &c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    out = out.trimmed();
    if (out.size() > kMaxTagChars)
        out.truncate(out[kMaxTagChars - 1].isHighSurrogate() ? kMaxTagChars - 1 : kMaxTagChars);
    return out;
}

QString CleanTagText(const char *bytes)
{
    // No more than a bounded prefix is ever shown.
    constexpr qsizetype limit = 4 * kMaxTagChars;
    QByteArray head(bytes, qsizetype(qstrnlen(bytes, limit)));
    if (head.size() == limit) { // drop the last sequence, which the cut may have split
        qsizetype end = head.size();
        while (end > 0 && (uchar(head[end - 1]) & 0xC0) == 0x80)
            --end;
        head.truncate(end > 0 && uchar(head[end - 1]) >= 0xC0 ? end - 1 : end);
    }
    return CleanTagText(DecodeForDisplay(head));
}

TagValues ReadTags(const AVFormatContext *format, const AVStream *audio)
{
    TagValues t;
    t.title = Lookup(format, audio, {"title"});
    t.artist = Lookup(format, audio, {"artist", "performer", "author"});
    t.album = Lookup(format, audio, {"album"});
    t.albumArtist = Lookup(format, audio, {"album_artist", "albumartist", "album artist"});
    t.genre = Lookup(format, audio, {"genre"});
    const QString date =
        Lookup(format, audio, {"date", "year", "WM/Year", "originaldate", "TYER", "TDRC"});
    t.year = ParseYear(date);
    t.date = RecordingDate(date);
    t.replayGain = Lookup(format, audio, {"REPLAYGAIN_TRACK_GAIN"});
    t.replayPeak = Lookup(format, audio, {"REPLAYGAIN_TRACK_PEAK"});
    ParseNumber(Lookup(format, audio, {"track", "tracknumber"}), &t.track, &t.trackTotal);
    ParseNumber(Lookup(format, audio, {"disc", "discnumber"}), &t.disc, &t.discTotal);
    int unused = 0;
    if (t.trackTotal == 0)
        ParseNumber(Lookup(format, audio, {"tracktotal", "totaltracks"}), &t.trackTotal, &unused);
    if (t.discTotal == 0)
        ParseNumber(Lookup(format, audio, {"disctotal", "totaldiscs"}), &t.discTotal, &unused);
    return t;
}

bool WriteTags(const QByteArray &path, const TagValues &tags, bool id3v1Cp1251, QString *error)
{
    QString oldComment; // of the ID3v1 tag that goes
    {
        TagLib::MPEG::File file(path.constData(), false);
        if (!file.isValid()) {
            *error = QStringLiteral("не удалось записать теги");
            return false;
        }
        oldComment = Id3v1Comment(file);
        TagLib::ID3v2::Tag &tag = *file.ID3v2Tag(true);
        // Ours replace what an MP3 copied as it is had; its other frames stay.
        for (const char *id : {"TIT2", "TPE1", "TALB", "TPE2", "TRCK", "TPOS", "TCON", "TDRC",
                               "TYER", "TDAT", "TIME", "TORY", "TDOR"})
            tag.removeFrames(id);
        const TagLib::String coverDescription = TakeFrontCover(tag, tags.otherPictures);
        AddText(tag, "TIT2", tags.title);
        AddText(tag, "TPE1", tags.artist);
        AddText(tag, "TALB", tags.album);
        AddText(tag, "TPE2", tags.albumArtist);
        AddText(tag, "TRCK", Numbered(tags.track, tags.trackTotal));
        AddText(tag, "TPOS", Numbered(tags.disc, tags.discTotal));
        AddText(tag, "TCON", tags.genre);
        // TagLib writes the recording date of ID3v2.4 as TYER (with TDAT and TIME for a whole
        // date) when it saves ID3v2.3.
        if (tags.year > 0)
            AddText(tag, "TDRC", tags.date.isEmpty() ? QString::number(tags.year) : tags.date);
        if (!tags.coverJpeg.isEmpty()) {
            auto *picture = new TagLib::ID3v2::AttachedPictureFrame;
            picture->setMimeType("image/jpeg");
            picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
            picture->setDescription(coverDescription);
            picture->setPicture(
                TagLib::ByteVector(tags.coverJpeg.constData(), uint(tags.coverJpeg.size())));
            tag.addFrame(picture);
        }
        if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3,
                       TagLib::File::DoNotDuplicate)) {
            *error = QStringLiteral("не удалось записать теги");
            return false;
        }
    }
    TagValues last = tags;
    last.comment = oldComment;
    return AppendId3v1(path, RenderId3v1(last, id3v1Cp1251), error);
}

} // namespace media::detail
