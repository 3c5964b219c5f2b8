// listhauler-cli list [--tsv] PLAYLIST: every entry with its state, for a person or, with
// --tsv, one escaped line per entry for scripts. A damaged playlist lists the entries read
// before the fault, then the warning on stderr, and exits 1.
#include "cli/Commands.h"

#include "platform/core/CommandLine.h"
#include "platform/core/DisplayText.h"
#include "platform/core/ErrorText.h"
#include "playlist/PlaylistReader.h"

#include <QCommandLineParser>

#include <cerrno>
#include <cstdio>

namespace {

void Write(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Raw bytes, with the four characters that would break a line or a field escaped.
void AppendEscaped(QByteArray &out, const QByteArray &field)
{
    for (char c : field) {
        switch (c) {
        case '\t': out.append("\\t"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\\': out.append("\\\\"); break;
        default: out.append(c);
        }
    }
}

void PrintTsv(const PlaylistReadResult &result)
{
    QByteArray line;
    for (const PlaylistEntry &entry : result.Entries) {
        line.resize(0);
        line.append(entry.Present ? "1\t" : "0\t");
        AppendEscaped(line, entry.Title);
        line.append('\t');
        AppendEscaped(line, entry.Path);
        line.append('\t');
        AppendEscaped(line, entry.Location);
        line.append('\n');
        Write(line);
    }
}

// Control characters in a title or path would move the cursor or ring the terminal.
QString ForTerminal(const QByteArray &bytes)
{
    QString text = DecodeForDisplay(bytes);
    for (QChar &c : text) {
        if (c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

void PrintForPerson(const PlaylistReadResult &result, qsizetype missing)
{
    for (const PlaylistEntry &entry : result.Entries) {
        const QString state = entry.Present ? QStringLiteral("Eсть") : QStringLiteral("Нет ");
        Write((state + QStringLiteral("  ") + ForTerminal(entry.Title) + QStringLiteral("  ") +
               ForTerminal(entry.Path) + QLatin1Char('\n'))
                  .toUtf8());
    }
    Write((QStringLiteral("Файлов : %1, несуществующих : %2\n")
               .arg(result.Entries.size())
               .arg(missing))
              .toUtf8());
}

void PrintError(const QString &text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

} // namespace

QString ListHelp()
{
    return QStringLiteral(
        "listhauler-cli list [--tsv] ПЛЕЙЛИСТ\n"
        "  Показывает каждую запись списка: «Eсть» или «Нет», название и путь, как он записан\n"
        "  в списке, а в конце — сколько всего файлов и сколько из них несуществующих.\n"
        "  --tsv            по строке на запись, для программ: 1 или 0 (есть файл или нет),\n"
        "                   название, путь и место, где искался файл, через табуляцию;\n"
        "                   табуляция, перевод строки, возврат каретки и «\\» в них записаны\n"
        "                   как \\t, \\n, \\r и \\\\\n"
        "  -h, --help       справка по команде\n");
}

namespace {

struct Arguments {
    bool ok = false;
    int exitCode = 2; // when not ok: the help was shown (0) or the call was wrong (2)
    bool tsv = false;
    QByteArray playlist;
};

Arguments Parse(int argc, char **argv)
{
    Arguments args;
    const CommandLine line(QStringLiteral("listhauler-cli list"), argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption tsv(QStringLiteral("tsv"));
    parser.addOptions({help, tsv});
    if (!parser.parse(line.Arguments())) {
        args.exitCode = WrongUsage(line.ErrorText(parser));
        return args;
    }
    if (parser.isSet(help)) {
        args.exitCode = ShowHelp(ListHelp() + QLatin1Char('\n') + HelpFooter());
        return args;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        args.exitCode = WrongUsage(positional.isEmpty()
                                       ? QStringLiteral("не указан плейлист")
                                       : QString(QStringLiteral("лишний аргумент «") +
                                                 line.Text(positional[1]) + QStringLiteral("»")));
        return args;
    }
    args.tsv = parser.isSet(tsv);
    args.playlist = line.Bytes(positional[0]);
    args.ok = true;
    return args;
}

} // namespace

int RunList(int argc, char **argv)
{
    const Arguments args = Parse(argc, argv);
    if (!args.ok)
        return args.exitCode;

    const PlaylistReadResult result = ReadPlaylist(args.playlist);
    if (!result.Opened) {
        PrintError(result.Error);
        return 1;
    }
    qsizetype missing = 0;
    for (const PlaylistEntry &entry : result.Entries)
        missing += entry.Present ? 0 : 1;
    if (args.tsv)
        PrintTsv(result);
    else
        PrintForPerson(result, missing);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        PrintError(QStringLiteral("Не удалось вывести список: ") + SystemErrorText(errno));
        return 1;
    }
    // A damaged playlist lists what came before the fault; the listing is not the whole list.
    if (!result.Warning.isEmpty()) {
        PrintError(result.Warning);
        return 1;
    }
    // Missing entries are what a listing reports, not a failure of the command.
    return 0;
}
