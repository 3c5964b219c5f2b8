#include "playlist/XmlPlaylistReader.h"

#include "playlist/LineSplitter.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

constexpr qsizetype kMaxNameChars = 64; // of an element's name kept for a message

bool IsXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the reader's message is the one Qt words from `source`, in whatever language Qt
// speaks; an argument in the source matches anything from there on.
bool IsQtMessage(const QString &message, const char *source)
{
    const QString text = QCoreApplication::translate("QXmlStream", source);
    const qsizetype argument = text.indexOf(u'%');
    return argument < 0 ? message == text
                        : argument > 0 && message.startsWith(QStringView(text).first(argument));
}

// What is wrong, in Russian, from the reader's own message.
QString DescribeError(const QString &message, const QStringList &open)
{
    if (IsQtMessage(message, "Opening and ending tag mismatch."))
        return QStringLiteral("закрывающий тег не подходит к открытому элементу «%1»")
            .arg(open.isEmpty() ? QString() : open.back());
    if (IsQtMessage(message, "Entity expands to more characters than the entity expansion limit."))
        return QStringLiteral("подстановка сущностей даёт слишком длинный текст");
    if (IsQtMessage(message, "Recursive entity detected."))
        return QStringLiteral("сущность ссылается сама на себя");
    if (IsQtMessage(message, "Entity '%1' not declared."))
        return QStringLiteral("ссылка на необъявленную сущность");
    if (IsQtMessage(message, "Encountered incorrectly encoded content."))
        return QStringLiteral("текст не в той кодировке, в которой записан файл");
    if (IsQtMessage(message, "Encoding %1 is unsupported"))
        return QStringLiteral("кодировка файла не поддерживается");
    if (IsQtMessage(message, "Extra content at end of document."))
        return QStringLiteral("после конца списка идёт лишний текст");
    if (IsQtMessage(message, "Invalid XML character."))
        return QStringLiteral("недопустимый символ");
    // The grammar's own "expected '#' or a letter" after '&', or "expected ';'" after a name.
    if (message.contains(QLatin1String("'#'")) || message.contains(QLatin1String("';'")))
        return QStringLiteral("знак «&» не начинает ссылку на символ (в XML он пишется «&amp;»)");
    return QStringLiteral("нарушена разметка XML");
}

} // namespace

XmlPlaylistReader::XmlPlaylistReader(bool utf8)
{
    // Expansion is bounded so that a "billion laughs" ends at once. External entities are
    // never fetched: QXmlStreamReader has no way to load them.
    xml_.setEntityExpansionLimit(kEntityExpansionLimit);
    if (utf8)
        xml_.addData(QString()); // fixes the decoder at UTF-8, whatever the declaration says
}

void XmlPlaylistReader::Feed(QByteArrayView block)
{
    if (leading_) {
        // Blank lines before the XML declaration would make the document malformed.
        qsizetype i = 0;
        for (; i < block.size() && IsXmlBlank(block[i]); ++i)
            skippedLines_ += block[i] == '\n' ? 1 : 0;
        block = block.sliced(i);
        if (block.isEmpty())
            return;
        leading_ = false;
    }
    // Chunks end at fixed offsets, so the limit on what is pending holds the same way for any
    // block sizes.
    while (!block.isEmpty() && !Stopped()) {
        const qsizetype piece = std::min(block.size(), kChunkBytes - fed_ % kChunkBytes);
        xml_.addData(block.first(piece).toByteArray());
        fed_ += piece;
        block = block.sliced(piece);
        Drain();
        if (fed_ % kChunkBytes != 0 || Stopped())
            continue;
        quietChunks_ = tokenInChunk_ ? 0 : quietChunks_ + 1;
        tokenInChunk_ = false;
        if (qsizetype(quietChunks_) * kChunkBytes >= kMaxPendingBytes)
            Fail(QStringLiteral("текст, тег или объявление длиннее %1 МиБ")
                     .arg(kMaxPendingBytes / (1024 * 1024)));
    }
}

void XmlPlaylistReader::Finish()
{
    if (Stopped())
        return;
    Drain();
    if (Stopped() || rootClosed_)
        return;
    if (open_.isEmpty())
        Fail(QStringLiteral("файл обрывается до начала списка"));
    else
        Fail(QStringLiteral("файл обрывается, элемент «%1» не закрыт").arg(open_.back()));
}

void XmlPlaylistReader::Drain()
{
    while (!Stopped() && !xml_.atEnd()) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // A premature end only means that the next block has not come yet.
            if (xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                Fail(DescribeError(xml_.errorString(), open_));
            return;
        }
        tokenInChunk_ = true;
        if (token == QXmlStreamReader::StartElement) {
            if (open_.size() >= kMaxDepth) {
                Fail(QStringLiteral("элементы вложены глубже %1 уровней").arg(kMaxDepth));
                return;
            }
            open_.append(xml_.name().left(kMaxNameChars).toString());
            if (open_.size() == 1 && !AcceptsRoot(xml_)) {
                notAPlaylist_ = true;
                return;
            }
            StartElement(xml_, int(open_.size()));
        } else if (token == QXmlStreamReader::EndElement) {
            EndElement(int(open_.size()));
            open_.removeLast();
            rootClosed_ = open_.isEmpty();
        } else if (token == QXmlStreamReader::Characters && !open_.isEmpty()) {
            Text(xml_.text());
        }
    }
}

void XmlPlaylistReader::Fail(QString what)
{
    BeforeFault();
    fault_ = ReadFault{xml_.lineNumber() + skippedLines_, std::move(what)};
}

void AppendCapped(QByteArray &field, QStringView text, bool &cut)
{
    if (cut)
        return;
    const QByteArray utf8 = text.toUtf8();
    const qsizetype room = LineSplitter::kMaxLineBytes - field.size();
    if (utf8.size() <= room) {
        field.append(utf8);
        return;
    }
    cut = true;
    qsizetype keep = room;
    while (keep > 0 && (static_cast<unsigned char>(utf8[keep]) & 0xC0) == 0x80)
        --keep; // a character is kept whole or not at all
    field.append(utf8.first(keep));
}
