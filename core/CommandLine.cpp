#include "core/CommandLine.h"

#include "core/DisplayText.h"

#include <QRegularExpression>

namespace {

// The tag after an argument whose bytes a QString cannot carry holds the argument's place
// between two noncharacters. An argument that holds one of them is tagged too, so a tag is
// never taken for part of a real argument.
constexpr QChar TagOpen(0xFDD0);
constexpr QChar TagClose(0xFDD1);

QString Quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

} // namespace

CommandLine::CommandLine(const QString &program, int argc, char *const *argv)
{
    strings_.append(program);
    const QList<QByteArray> given = SystemArguments(argc, argv);
    for (int i = 0; i < argc; ++i) {
        const QByteArray &bytes = given[i];
        QString text = QString::fromUtf8(bytes);
        if (text.toUtf8() != bytes || text.contains(TagOpen) || text.contains(TagClose))
            text += TagOpen + QString::number(i) + TagClose;
        bytes_.append(bytes);
        strings_.append(text);
    }
}

QByteArray CommandLine::Bytes(const QString &argument) const
{
    const qsizetype open = argument.lastIndexOf(TagOpen);
    if (!argument.endsWith(TagClose) || open < 0)
        return argument.toUtf8();
    bool ok = false;
    const int place = argument.sliced(open + 1, argument.size() - open - 2).toInt(&ok);
    if (!ok || place < 0 || place >= bytes_.size())
        return argument.toUtf8();
    // The parser hands back a whole argument or, for --name=value, what follows the '='.
    const QByteArray &whole = bytes_[place];
    if (QString::fromUtf8(whole) == argument.first(open))
        return whole;
    return whole.mid(whole.indexOf('=') + 1);
}

QString CommandLine::Text(const QString &argument) const
{
    return argument.endsWith(TagClose) ? DecodeForDisplay(Bytes(argument)) : argument;
}

QString CommandLine::ErrorText(const QCommandLineParser &parser) const
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        // Named as typed: «--json», or «-xq» when one of its letters is unknown.
        for (qsizetype i = 1; i < strings_.size(); ++i) {
            const QString &argument = strings_[i];
            if (argument == QStringLiteral("--"))
                break;
            if (argument.startsWith(QStringLiteral("--"))) {
                if (unknown.contains(argument.mid(2).section(QLatin1Char('='), 0, 0)))
                    return QStringLiteral("неизвестный параметр ") +
                           Quoted(Text(argument).section(QLatin1Char('='), 0, 0));
            } else if (argument.startsWith(QLatin1Char('-'))) {
                for (QChar c : argument.mid(1))
                    if (unknown.contains(QString(c)))
                        return QStringLiteral("неизвестный параметр ") + Quoted(Text(argument));
            }
        }
        return QStringLiteral("неизвестный параметр ") + Quoted(unknown.first());
    }
    // The parser's other two refusals, said in Russian.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected(
        QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    const QString error = parser.errorText();
    if (const QRegularExpressionMatch m = missing.match(error); m.hasMatch())
        return QStringLiteral("у параметра ") + Quoted(Text(m.captured(1))) +
               QStringLiteral(" нет значения");
    if (const QRegularExpressionMatch m = unexpected.match(error); m.hasMatch())
        return QStringLiteral("параметр ") + Quoted(Text(m.captured(1))) +
               QStringLiteral(" не принимает значения");
    return error;
}
