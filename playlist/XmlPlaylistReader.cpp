#include "playlist/XmlPlaylistReader.h"

#include "core/Cp1251.h"
#include "playlist/LineSplitter.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

bool IsXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding named in an XML declaration, lower-cased; empty when it names none.
QByteArray DeclaredEncoding(QByteArrayView declaration)
{
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    qsizetype i = at + 8;
    while (i < declaration.size() && IsXmlBlank(declaration[i]))
        ++i;
    if (i == declaration.size() || declaration[i] != '=')
        return {};
    ++i;
    while (i < declaration.size() && IsXmlBlank(declaration[i]))
        ++i;
    if (i == declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const qsizetype close = declaration.indexOf(declaration[i], i + 1);
    return close < 0 ? QByteArray()
                     : declaration.sliced(i + 1, close - i - 1).toByteArray().toLower();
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
QString DescribeError(const QString &message, QStringView element)
{
    if (IsQtMessage(message, "Opening and ending tag mismatch."))
        return QStringLiteral("закрывающий тег не подходит к открытому элементу «%1»").arg(element);
    if (IsQtMessage(message, "Entity expands to more characters than the entity expansion limit."))
        return QStringLiteral("подстановка сущностей даёт слишком длинный текст");
    if (IsQtMessage(message, "Recursive entity detected.") ||
        IsQtMessage(message, "Self-referencing entity detected."))
        return QStringLiteral("сущность ссылается сама на себя");
    if (IsQtMessage(message, "Entity '%1' not declared."))
        return QStringLiteral("ссылка на необъявленную сущность");
    if (IsQtMessage(message, "Extra content at end of document."))
        return QStringLiteral("после конца списка идёт лишний текст");
    if (IsQtMessage(message, "Invalid XML character."))
        return QStringLiteral("недопустимый символ");
    // The grammar's own "expected '#' or a letter" after '&', or "expected ';'" after a name;
    // the quotes around the token are Qt's, translated too.
    const auto token = [](const char *text) {
        return QCoreApplication::translate("QXmlStream", "'%1'", "expected")
            .arg(QLatin1String(text));
    };
    if (message.contains(token("#")) || message.contains(token(";")) ||
        message.contains(QLatin1String("'#'")) || message.contains(QLatin1String("';'")))
        return QStringLiteral("знак «&» не начинает ссылку на символ (в XML он пишется «&amp;»)");
    return QStringLiteral("нарушена разметка XML");
}

} // namespace

XmlPlaylistReader::XmlPlaylistReader(bool utf8) : names_(kMaxDepth), utf8_(utf8)
{
    // Expansion is bounded so that a "billion laughs" ends at once. External entities are
    // never fetched: QXmlStreamReader has no way to load them.
    xml_.setEntityExpansionLimit(kEntityExpansionLimit);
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
    if (encodingChosen_) {
        Push(block);
        return;
    }
    held_.append(block);
    if (ChooseEncoding(false))
        Push(std::exchange(held_, {}));
}

// UTF-8 unless the XML declaration names another encoding. Either way the XML reader is given
// valid UTF-8, decoded here, so that no decoding fault of its own can depend on where the
// blocks end. False while the declaration may still be coming.
bool XmlPlaylistReader::ChooseEncoding(bool atEnd)
{
    constexpr qsizetype kMaxDeclaration = 1024;
    const QByteArrayView start("<?xml");
    QByteArrayView declaration;
    if (!utf8_ && held_.size() <= start.size() && start.startsWith(held_) && !atEnd)
        return false;
    if (!utf8_ && held_.startsWith(start) && held_.size() > start.size() &&
        IsXmlBlank(held_[start.size()])) {
        // Looked for in the same first bytes however the text came in.
        const QByteArrayView head =
            QByteArrayView(held_).first(std::min(held_.size(), kMaxDeclaration));
        const qsizetype end = head.indexOf("?>");
        if (end < 0 && held_.size() < kMaxDeclaration && !atEnd)
            return false;
        declaration = head.first(end < 0 ? head.size() : end);
    }
    encodingChosen_ = true;
    xml_.addData(QString()); // fixes the XML reader's decoder at UTF-8, whatever is declared
    const QByteArray encoding = DeclaredEncoding(declaration);
    // A declared UTF-16 without a byte-order mark is wrong: the text began in ASCII.
    if (encoding.isEmpty() || encoding.startsWith("utf-8") || encoding == "utf8" ||
        encoding.startsWith("utf-16") || encoding == "utf16") {
        repair_.emplace();
        return true;
    }
    // Windows-1251 by the program's own table, so that every system reads it alike: Qt built
    // without ICU, as for Windows, has no decoder for it.
    if (encoding == "windows-1251" || encoding == "cp1251" || encoding == "x-cp1251") {
        cp1251_ = true;
        return true;
    }
    decoder_.emplace(encoding.constData());
    if (!decoder_->isValid())
        Fail(QStringLiteral("кодировка «%1» не поддерживается").arg(QString::fromLatin1(encoding)));
    return true;
}

void XmlPlaylistReader::Push(QByteArrayView block)
{
    if (Stopped())
        return;
    if (repair_)
        FeedXml(repair_->Feed(block));
    else if (cp1251_)
        FeedXml(Cp1251ToUtf8(block.toByteArray()));
    else
        FeedXml(QString((*decoder_)(block)).toUtf8());
}

// Chunks end at fixed offsets of the text, so the limit on what is pending holds the same way
// for any block sizes.
void XmlPlaylistReader::FeedXml(QByteArrayView block)
{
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
    if (!encodingChosen_ && !leading_ && ChooseEncoding(true))
        Push(std::exchange(held_, {}));
    if (repair_ && !Stopped())
        FeedXml(repair_->Feed({}, true));
    if (Stopped())
        return;
    Drain();
    if (Stopped() || rootClosed_)
        return;
    if (depth_ == 0)
        Fail(QStringLiteral("файл обрывается до начала списка"));
    else
        Fail(QStringLiteral("файл обрывается, элемент «%1» не закрыт").arg(OpenElement(depth_)));
}

void XmlPlaylistReader::Drain()
{
    while (!Stopped() && !xml_.atEnd()) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // A premature end only means that the next block has not come yet.
            if (xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                Fail(DescribeError(xml_.errorString(),
                                   depth_ > 0 ? OpenElement(depth_) : QStringView()));
            return;
        }
        tokenInChunk_ = true;
        if (token == QXmlStreamReader::DTD && !xml_.entityDeclarations().isEmpty()) {
            // However bounded each expansion is, a reference repeated in a text multiplies
            // it; no playlist format declares entities, so none are taken.
            Fail(
                QStringLiteral("объявления сущностей XML в списке воспроизведения не допускаются"));
            return;
        }
        if (token == QXmlStreamReader::StartElement) {
            if (depth_ >= kMaxDepth) {
                Fail(QStringLiteral("элементы вложены глубже %1 уровней").arg(kMaxDepth));
                return;
            }
            const QStringView name = xml_.name().left(kMaxNameChars);
            OpenName &slot = names_[size_t(depth_++)];
            std::copy(name.utf16(), name.utf16() + name.size(), slot.Text);
            slot.Size = name.size();
            if (depth_ == 1 && !AcceptsRoot(xml_)) {
                notAPlaylist_ = true;
                return;
            }
            StartElement(xml_, depth_);
        } else if (token == QXmlStreamReader::EndElement) {
            EndElement(depth_--);
            rootClosed_ = depth_ == 0;
        } else if (token == QXmlStreamReader::Characters && depth_ > 0) {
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
