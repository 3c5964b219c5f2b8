/*
 * Reads an ASX playlist block by block as a byte-level state machine. Feed moves between text, tag
 * and comment states and hands each complete tag to Tag, which opens and closes entries and
 * collects the current entry's href, title and duration. EndEntry turns a collected entry into a
 * ParsedEntry. Finish must follow the last block to flush a tag cut off by the end of the file and
 * any open entry. Broken markup is taken as far as it goes rather than rejected, and tags, titles
 * and paths are capped in length.
 */
#include "playlist/AsxReader.h"

#include "playlist/LineSplitter.h"
#include "playlist/M3uReader.h"

#include <QString>
#include <cmath>

namespace {

// Twice the line limit leaves room for a path of full line length plus the tag's name and other
// attributes; bytes past it are dropped and the tag is marked cut.
constexpr qsizetype kMaxTagBytes = 2 * LineSplitter::kMaxLineBytes;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Stops growing at the limit and only records that bytes were lost, so an endless tag or title
// stays bounded.
void Append(QByteArray &field, char c, qsizetype limit, bool &cut)
{
    if (field.size() < limit)
        field.append(c);
    else
        cut = true;
}

// &amp; &lt; &gt; &quot; &apos; and numeric references become their characters; anything
// else, a bare '&' above all, stays as written.
QByteArray DecodeReferences(QByteArrayView text)
{
    if (!text.contains('&'))
        return text.toByteArray();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A reference name may be at most 9 bytes between '&' and ';': in "&amp;", end - i is 4
        // and the name is "amp".
        const qsizetype end = text[i] == '&' ? text.indexOf(';', i + 1) : -1;
        const QByteArrayView name =
            end > i && end - i <= 10 ? text.sliced(i + 1, end - i - 1) : QByteArrayView();
        QByteArray decoded;
        if (name == "amp")
            decoded = "&";
        else if (name == "lt")
            decoded = "<";
        else if (name == "gt")
            decoded = ">";
        else if (name == "quot")
            decoded = "\"";
        else if (name == "apos")
            decoded = "'";
        else if (name.size() > 1 && name[0] == '#') {
            bool ok = false;
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const uint code = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Only Unicode scalar values are decoded: &#65; becomes A, while zero, surrogates such
            // as &#55296; and values past 0x10FFFF stay as written.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t character = code;
                decoded = QString::fromUcs4(&character, 1).toUtf8();
            }
        }
        // When nothing is decoded, only the '&' is copied and scanning resumes after it, so a
        // later valid reference still decodes; a decoded one skips to its ';'.
        if (decoded.isEmpty()) {
            out.append(text[i]);
        } else {
            out.append(decoded);
            i = end;
        }
    }
    return out;
}

// The element name of a tag, lower-cased, and whether it closes ("/name").
struct TagName {
    QByteArray name;
    bool closing = false;
    qsizetype end = 0; // where the attributes start
};

// Skips leading blanks and one '/'; the name runs to a blank or '/', so "entry/" gives "entry"
// with end just before the '/'.
TagName NameOf(QByteArrayView tag)
{
    TagName result;
    qsizetype i = 0;
    while (i < tag.size() && IsBlank(tag[i]))
        ++i;
    if (i < tag.size() && tag[i] == '/') {
        result.closing = true;
        ++i;
    }
    const qsizetype start = i;
    while (i < tag.size() && !IsBlank(tag[i]) && tag[i] != '/')
        ++i;
    result.name = tag.sliced(start, i - start).toByteArray().toLower();
    result.end = i;
    return result;
}

// The value of an attribute, name matched in any case: quoted with " or ', unquoted up to a
// blank, or a quote never closed up to the end of the tag. Null when the tag has none.
QByteArray AttributeOf(QByteArrayView tag, qsizetype from, QByteArrayView wanted)
{
    qsizetype i = from;
    while (i < tag.size()) {
        while (i < tag.size() && (IsBlank(tag[i]) || tag[i] == '/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < tag.size() && !IsBlank(tag[i]) && tag[i] != '=' && tag[i] != '/')
            ++i;
        const QByteArrayView name = tag.sliced(nameStart, i - nameStart);
        while (i < tag.size() && IsBlank(tag[i]))
            ++i;
        QByteArrayView value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && IsBlank(tag[i]))
                ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const qsizetype close = tag.indexOf(tag[i], i + 1);
                const qsizetype end = close < 0 ? tag.size() : close;
                value = tag.sliced(i + 1, end - i - 1);
                i = end + 1;
                if (close < 0) // a quote left open: the rest, without a self-closing '/'
                    value = value.trimmed().chopped(value.trimmed().endsWith('/') ? 1 : 0);
            } else {
                const qsizetype start = i;
                while (i < tag.size() && !IsBlank(tag[i]))
                    ++i;
                value = tag.sliced(start, i - start);
                if (i == tag.size() && value.endsWith('/'))
                    value.chop(1); // <ref href=a.mp3/>
            }
        }
        // An attribute written without a value returns an empty, non-null array, so the caller can
        // tell it apart from an absent one, which returns null.
        if (!name.isEmpty() && name.compare(wanted, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QByteArray("") : value.toByteArray();
        if (name.isEmpty() && i < tag.size())
            ++i; // a stray '=' or quote
    }
    return {};
}

} // namespace

// Up to three colon-separated parts are read as hours, minutes and seconds: "1:02:03.5" gives
// (1*60+2)*60+3.5 = 3723.5, rounded to 3724. A fraction is allowed only in the last part; empty
// text, empty parts, more than three parts, negatives, values over 1e9 and a trailing colon give
// -1.
int AsxDurationSeconds(QByteArrayView text)
{
    text = text.trimmed();
    double seconds = 0;
    int parts = 0;
    while (!text.isEmpty()) {
        const qsizetype colon = text.indexOf(':');
        const QByteArrayView part = colon < 0 ? text : text.first(colon);
        text = colon < 0 ? QByteArrayView() : text.sliced(colon + 1);
        if (++parts > 3 || part.isEmpty() || (colon >= 0 && part.contains('.')))
            return -1;
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < 0 || value > 1e9)
            return -1;
        seconds = seconds * 60 + value;
        if (colon >= 0 && text.isEmpty())
            return -1; // "1:"
    }
    return parts == 0 ? -1 : int(std::lround(seconds));
}

void AsxReader::Feed(QByteArrayView block)
{
    // The state survives between calls, so a tag or comment split across two blocks continues
    // where it stopped.
    for (const char c : block) {
        switch (state_) {
        case State::Text:
            if (c == '<') {
                state_ = State::Tag;
                tag_.resize(0);
                tagCut_ = false;
            } else if (inTitle_) {
                // Text outside tags matters only inside an open title, which keeps its raw bytes
                // until the entry ends.
                Append(title_, c, LineSplitter::kMaxLineBytes, titleCut_);
            }
            break;
        case State::Tag:
            if (c == '>' || c == '<') {
                // A '<' inside a tag: the tag was never closed and a new one starts.
                Tag(tag_);
                state_ = c == '<' ? State::Tag : State::Text;
                tag_.resize(0);
                tagCut_ = false;
            } else {
                Append(tag_, c, kMaxTagBytes, tagCut_);
                // A comment is recognised only when the tag so far is exactly "!--"; after that,
                // bytes are skipped until two or more dashes are followed by '>'.
                if (tag_ == "!--") {
                    state_ = State::Comment;
                    dashes_ = 0;
                }
            }
            break;
        case State::Comment:
            if (c == '>' && dashes_ >= 2)
                state_ = State::Text;
            dashes_ = c == '-' ? dashes_ + 1 : 0;
            break;
        }
    }
}

void AsxReader::Finish()
{
    if (state_ == State::Tag)
        Tag(tag_); // a last tag cut off by the end of the file
    state_ = State::Text;
    EndEntry();
}

void AsxReader::Tag(QByteArrayView tag)
{
    if (tag.startsWith('!') || tag.startsWith('?'))
        return; // a declaration or processing instruction
    const TagName tagName = NameOf(tag);
    const QByteArray &name = tagName.name;
    // The title's text ends at the next tag of any kind, so a title left open loses nothing.
    const bool titleStarts = inEntry_ && !tagName.closing && name == "title" && !tag.endsWith('/');
    // Any tag, of whatever kind, ends the title's text.
    inTitle_ = false;
    // An entry tag first closes any open entry, so entries never nest; a self-closing entry tag
    // only closes one.
    if (name == "entry") {
        EndEntry();
        if (!tagName.closing && !tag.endsWith('/'))
            StartEntry();
    } else if (name == "asx" && tagName.closing) {
        EndEntry();
    } else if (name == "entryref" && !tagName.closing) {
        EndEntry(); // an entryref stands beside the entries, never inside one
        const QByteArray href = DecodeReferences(AttributeOf(tag, tagName.end, "href")).trimmed();
        // An entryref becomes an entry of its own with no title or duration, so its title is later
        // made from the path.
        if (!href.isEmpty())
            AddEntry(href, tagCut_, {}, -1);
    } else if (!inEntry_ || tagName.closing) {
        return;
    } else if (name == "ref" && href_.isEmpty()) {
        href_ = DecodeReferences(AttributeOf(tag, tagName.end, "href")).trimmed();
        hrefCut_ = tagCut_;
    } else if (name == "duration") {
        // A later duration replaces an earlier one; a missing or invalid value gives -1.
        duration_ = AsxDurationSeconds(AttributeOf(tag, tagName.end, "value"));
    } else if (titleStarts && title_.isEmpty()) {
        inTitle_ = true;
    }
}

void AsxReader::StartEntry()
{
    inEntry_ = true;
    href_.clear();
    hrefCut_ = false;
    title_.clear();
    titleCut_ = false;
    duration_ = -1;
}

void AsxReader::EndEntry()
{
    if (!inEntry_)
        return;
    inEntry_ = false;
    inTitle_ = false;
    // An entry without a ref is dropped; its title is decoded and trimmed only now.
    if (!href_.isEmpty())
        AddEntry(std::move(href_), hrefCut_, DecodeReferences(title_).trimmed(), duration_);
}

void AsxReader::AddEntry(QByteArray href, bool hrefCut, QByteArray title, int duration)
{
    ParsedEntry entry;
    // A tag may hold up to twice the line limit, so the path can still be too long here; it is cut
    // and flagged.
    if (href.size() > LineSplitter::kMaxLineBytes) {
        href.truncate(LineSplitter::kMaxLineBytes);
        hrefCut = true;
    }
    // The title is made from the path before the path is moved into the entry.
    entry.Title = title.isEmpty() ? FileNameTitle(href) : std::move(title);
    if (entry.Title.size() > LineSplitter::kMaxLineBytes)
        entry.Title.truncate(LineSplitter::kMaxLineBytes);
    entry.Path = std::move(href);
    entry.PathCut = hrefCut;
    entry.Duration = duration;
    entries_.append(std::move(entry));
}
