#include "playlist/PlaylistParser.h"

#include <QIODevice>

namespace {

constexpr qsizetype kBlockBytes = 256 * 1024;
constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");
constexpr QByteArrayView kUtf16LeBom("\xFF\xFE");
constexpr QByteArrayView kUtf16BeBom("\xFE\xFF");

} // namespace

void PlaylistParser::Feed(QByteArrayView block)
{
    if (block.isEmpty() || Ended())
        return;
    if (!started_) {
        if (head_.isEmpty())
            nonEmpty_ = block.front() != '\x1a';
        head_.append(block);
        if (head_.size() < kUtf8Bom.size())
            return;
        StartText();
        return;
    }
    Decode(block);
}

QList<ParsedEntry> PlaylistParser::Finish()
{
    if (!started_)
        StartText();
    if (!heldSurrogate_.isEmpty())
        lines_.Feed(heldSurrogate_.toUtf8());
    lines_.Finish();
    return format_ == Format::Pls ? pls_.TakeEntries() : m3u_.TakeEntries();
}

void PlaylistParser::StartText()
{
    started_ = true;
    QByteArrayView text = head_;
    if (text.startsWith(kUtf8Bom)) {
        text = text.sliced(kUtf8Bom.size());
    } else if (text.startsWith(kUtf16LeBom)) {
        utf16_.emplace(QStringConverter::Utf16LE);
        text = text.sliced(kUtf16LeBom.size());
    } else if (text.startsWith(kUtf16BeBom)) {
        utf16_.emplace(QStringConverter::Utf16BE);
        text = text.sliced(kUtf16BeBom.size());
    }
    Decode(text);
    head_ = QByteArray();
}

void PlaylistParser::Decode(QByteArrayView block)
{
    if (!utf16_) {
        lines_.Feed(block);
        return;
    }
    // The decoder keeps a byte that straddles two blocks; a surrogate pair that does is held
    // here, or each half would turn into a replacement character.
    QString text = heldSurrogate_ + QString((*utf16_)(block));
    heldSurrogate_.clear();
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        heldSurrogate_ = text.back();
        text.chop(1);
    }
    lines_.Feed(text.toUtf8());
}

void PlaylistParser::Line(QByteArrayView text, bool cut)
{
    if (format_ == Format::Undecided) {
        if (IsPlsSectionLine(text)) {
            // What came before the section header was not M3U after all.
            format_ = Format::Pls;
            m3u_.TakeEntries();
            if (sink_)
                sink_->DropAll();
        } else if (IsPlsFileLine(text)) {
            format_ = Format::M3u;
        }
    }
    if (format_ == Format::Pls)
        pls_.Line(text, cut);
    else
        m3u_.Line(text, cut);
}

QList<ParsedEntry> PlaylistParser::Parse(QIODevice &device)
{
    PlaylistParser parser;
    QByteArray block(kBlockBytes, Qt::Uninitialized);
    while (!parser.Ended()) {
        const qint64 got = device.read(block.data(), block.size());
        if (got <= 0)
            break;
        parser.Feed(QByteArrayView(block.constData(), got));
    }
    return parser.Finish();
}

QList<ParsedEntry> PlaylistParser::Parse(QByteArrayView bytes)
{
    PlaylistParser parser;
    parser.Feed(bytes);
    return parser.Finish();
}
