// listhauler-cli: the console front end, with the same reader and copy engine as the window.
#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/CopyConversion.h"
#include "core/CommandLine.h"
#include "core/CrashExit.h"

#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

// The text is flushed at once, so help and error text are written out before the program returns
// its exit code.
void Write(FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    Console::Write(to, bytes);
    std::fflush(to);
}

// CopyConversion::Usage is inserted between copy's fixed options and its arguments; in a build
// without conversion it is empty, and the lines close up.
QString UsageLines()
{
    // Every option of copy, also those of the conversion where this build has it.
    return QStringLiteral("Использование:\n"
                          "  listhauler-cli list [--tsv] ПЛЕЙЛИСТ\n"
                          "  listhauler-cli copy [--replace=ask|all|none|both] [--yes] [--number]\n"
                          "                      [--latin-names] [--playlist[=m3u8|m3u]]\n"
                          "                      [--update] [--dry-run] [--no-wait]\n") +
           CopyConversion::Usage() +
           QStringLiteral("                      ПЛЕЙЛИСТ КАТАЛОГ\n"
                          "  listhauler-cli --help | --version\n");
}

// The full help: the usage, the program's own options, each command's help and then the footer,
// which is shown once.
QString ProgramHelp()
{
    return QStringLiteral("listhauler-cli собирает музыкальные файлы списка воспроизведения в один "
                          "каталог.\n\n") +
           UsageLines() +
           QStringLiteral("\nПараметры программы:\n"
                          "  -h, --help       эта справка; «listhauler-cli КОМАНДА --help» — "
                          "справка по команде\n"
                          "  -v, --version    версия программы\n\n") +
           ListHelp() + QLatin1Char('\n') + CopyHelp() + QLatin1Char('\n') + HelpFooter();
}

} // namespace

// Also appended to the help of each command; the exit codes listed match those that ShowHelp (0)
// and WrongUsage (2) return.
QString HelpFooter()
{
    return QStringLiteral(
        "Списки воспроизведения: M3U, M3U8, PLS, XSPF, WPL и ASX; формат определяется по\n"
        "содержимому файла, а не по расширению. Относительный путь в списке отсчитывается от\n"
        "папки списка. «--» заканчивает параметры: всё, что после него, — имена файлов.\n\n"
        "Коды завершения:\n"
        "  0  готово\n"
        "  1  ошибки или несуществующие файлы (для list: список не прочитан или повреждён)\n"
        "  2  неверный вызов\n"
        "  3  копирование отменено\n\n"
        "Подробнее: man listhauler-cli\n");
}

// It returns 0, so a caller can return its result directly as the exit code.
int ShowHelp(const QString &text)
{
    Write(stdout, text);
    return 0;
}

// Writes the reason, the usage and a pointer to --help to stderr, and returns the exit code 2 for
// a wrong call.
int WrongUsage(const QString &why)
{
    Write(stderr, QStringLiteral("listhauler-cli: ") + why + QLatin1Char('\n') + UsageLines() +
                      QStringLiteral("Подробнее: listhauler-cli --help\n"));
    return 2;
}

int main(int argc, char **argv)
{
    EndOnCrash();
    Console::Start();
    // A command is recognised only as the first argument, and it gets the arguments after it: for
    // "listhauler-cli list --tsv a.m3u", RunList gets argc 2, with "--tsv" and "a.m3u".
    if (argc >= 2 && std::strcmp(argv[1], "list") == 0)
        return RunList(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "copy") == 0)
        return RunCopy(argc - 2, argv + 2);

    // No command first: the program's own options, or a wrong call.
    const CommandLine line(QStringLiteral("listhauler-cli"), argc - 1, argv + 1);
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({help, version});
    // For example, "listhauler-cli --tsv list" fails here: --tsv is not a program option, and list
    // is not in first place.
    if (!parser.parse(line.Arguments()))
        return WrongUsage(line.ErrorText(parser));
    if (parser.isSet(help))
        return ShowHelp(ProgramHelp());
    if (parser.isSet(version))
        return ShowHelp(QStringLiteral("listhauler-cli " LISTHAULER_VERSION "\n"));
    // Any word left here is not in first place, or is not list or copy, so it is reported as an
    // unknown command.
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return WrongUsage(QStringLiteral("не указана команда"));
    return WrongUsage(QStringLiteral("неизвестная команда «") + line.Text(positional.first()) +
                      QStringLiteral("»"));
}
