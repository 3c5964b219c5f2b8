/*
 * Bytes move through a chain of stages. Feed first holds the opening bytes until a byte-order mark
 * can be told (StartText). Decode then turns UTF-16 into UTF-8. Route holds the text for the
 * sniffer until a format is chosen, and Deliver passes it to the XML, ASX or line reader. Lines
 * from the splitter come back through Line, which settles PLS against M3U. Finish flushes each
 * stage in the same order and returns what the chosen reader holds.
 */
#include "playlist/PlaylistParser.h"

#include "core/DisplayText.h"
#include "playlist/WplReader.h"
#include "playlist/XspfReader.h"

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
        // Only the file's first byte sets this: a leading Ctrl-Z means the text ends before any
        // byte.
        if (head_.isEmpty())
            nonEmpty_ = block.front() != '\x1a';
        head_.append(block);
        // A shorter head cannot yet show a whole UTF-8 mark; if the file ends first, Finish starts
        // the text with whatever arrived.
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
    // A high surrogate still held at the end has no partner left, so it is routed on its own.
    if (!heldSurrogate_.isEmpty())
        Route(std::exchange(heldSurrogate_, {}).toUtf8());
    // Text shorter than the sniff limit can end with no format chosen; the sniffer then decides on
    // what it saw, and the held text is delivered.
    if (content_ == PlaylistFormat::Undecided) {
        Choose(sniffer_.Finish());
        Deliver(std::exchange(sniffed_, {}));
    }
    switch (content_) {
    case PlaylistFormat::Xspf:
    case PlaylistFormat::Wpl: xml_->Finish(); return xml_->TakeEntries();
    case PlaylistFormat::Asx: asx_.Finish(); return asx_.TakeEntries();
    case PlaylistFormat::OtherXml: return {};
    // Any other content is a text playlist; format_ picks the reader, and it is M3U unless a PLS
    // section header was seen.
    default:
        lines_.Finish();
        return format_ == Format::Pls ? pls_.TakeEntries() : m3u_.TakeEntries();
    }
}

bool PlaylistParser::Ended() const
{
    return content_ == PlaylistFormat::OtherXml || (xml_ && xml_->Stopped()) || lines_.Ended();
}

bool PlaylistParser::NotAPlaylist() const
{
    return content_ == PlaylistFormat::OtherXml || (xml_ && xml_->NotAPlaylist());
}

std::optional<ReadFault> PlaylistParser::Fault() const
{
    return xml_ ? xml_->Fault() : std::nullopt;
}

// Holds the text until its format is known, then hands it to the reader of that format.
void PlaylistParser::Route(QByteArrayView text)
{
    if (content_ != PlaylistFormat::Undecided) {
        Deliver(text);
        return;
    }
    // What the sniffer sees stops at a fixed length, so any block sizes decide the same.
    const qsizetype room = kMaxSniffBytes - sniffed_.size();
    sniffed_.append(text);
    // For example, with 200000 bytes already sniffed and a 100000-byte block, room is 62144. The
    // sniffer sees only those bytes, sniffed_ grows to 300000, and since that reaches
    // kMaxSniffBytes, Finish forces a decision.
    PlaylistFormat format = sniffer_.Feed(text.first(std::min(room, text.size())));
    if (format == PlaylistFormat::Undecided && sniffed_.size() >= kMaxSniffBytes)
        format = sniffer_.Finish();
    if (format == PlaylistFormat::Undecided)
        return;
    Choose(format);
    Deliver(std::exchange(sniffed_, {}));
}

void PlaylistParser::Choose(PlaylistFormat format)
{
    content_ = format;
    // Only XSPF and WPL get an XML reader; ASX uses asx_, and other XML gets no reader at all.
    if (format == PlaylistFormat::Xspf)
        xml_ = std::make_unique<XspfReader>(byteOrderMark_);
    else if (format == PlaylistFormat::Wpl)
        xml_ = std::make_unique<WplReader>(byteOrderMark_);
}

void PlaylistParser::Deliver(QByteArrayView text)
{
    switch (content_) {
    case PlaylistFormat::Xspf:
    case PlaylistFormat::Wpl: xml_->Feed(text); break;
    case PlaylistFormat::Asx: asx_.Feed(text); break;
    case PlaylistFormat::OtherXml: break;
    default: lines_.Feed(text);
    }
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
    // True when any mark was cut, since only a cut shortens the view.
    byteOrderMark_ = text.size() != head_.size();
    Decode(text);
    // The head is no longer needed once its text has been decoded.
    head_ = QByteArray();
}

void PlaylistParser::Decode(QByteArrayView block)
{
    if (!utf16_) {
        Route(block);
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
    Route(text.toUtf8());
}

void PlaylistParser::Line(QByteArrayView text, bool cut)
{
    if (format_ == Format::Undecided) {
        if (IsPlsSectionLine(text)) {
            // What came before the section header was not M3U after all.
            format_ = Format::Pls;
            // The M3U entries built so far are discarded, along with the sink's copies, so the
            // lines before the header yield no entries.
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
    // Reading stops once the parser has Ended, so a Ctrl-Z or an XML fault spares the rest of the
    // device. A read error is taken as the end of the data.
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

QString DamagedPlaylistText(const QByteArray &fileName, const ReadFault &fault)
{
    return QStringLiteral("Файл %1 повреждён (строка %2): %3. Показаны записи до этого места.")
        .arg(QuotedName(fileName), QString::number(fault.Line), fault.What);
}

QString NotAPlaylistText(const QByteArray &fileName)
{
    return QStringLiteral("Файл %1 не является списком воспроизведения").arg(QuotedName(fileName));
}
