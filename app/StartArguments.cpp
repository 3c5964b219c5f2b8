/*
 * Turns the window program's arguments into a StartArguments request, prints the answer for help,
 * version or a wrong call, and otherwise shows the window. Parsing knows only -h and -v, and
 * whatever is left is positional and may name one playlist at most. ShowWindow leaves reading that
 * playlist to the event loop, after the window is up.
 */
#include "app/StartArguments.h"

#include "app/Form1.h"
#include "app/StartOutput.h"
#include "core/CommandLine.h"

#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

namespace {

// Shared by the full help and the message printed after a wrong call.
const QString Usage = QStringLiteral("Использование:\n"
                                     "  listhauler [ПЛЕЙЛИСТ]\n"
                                     "  listhauler --help | --version\n");

QString Help()
{
    return QStringLiteral("listhauler собирает музыкальные файлы списка воспроизведения в одну "
                          "папку.\n\n") +
           Usage +
           QStringLiteral(
               "\nОткрывает окно программы. Если указан ПЛЕЙЛИСТ, окно сразу читает его, как\n"
               "команда «Открыть файл»: M3U, M3U8, PLS, XSPF, WPL или ASX, формат определяется\n"
               "по содержимому файла. «Копировать» копирует все существующие файлы списка в\n"
               "выбранную папку; «Параметры» задают, записать ли в неё список воспроизведения\n"
               "и нумеровать ли файлы по порядку списка.\n\n"
               "Параметры:\n"
               "  -h, --help       эта справка\n"
               "  -v, --version    версия программы\n"
               "  Окно принимает и общие параметры Qt, например -platform или -style.\n"
               "  «--» заканчивает параметры: то, что после него, — имя файла.\n\n"
               "Коды завершения: 0, когда окно закрыто; 2 — неверный вызов.\n"
               "Те же действия из терминала и в сценариях: listhauler-cli.\n\n") +
           MoreHelpText();
}

void Write(FILE *to, const QString &text)
{
    WriteStartText(to, text);
}

} // namespace

StartArguments ParseStartArguments(int argc, char **argv)
{
    StartArguments arguments;
    // argc - 1 and argv + 1 leave out the program's own name.
    const CommandLine line(QStringLiteral("listhauler"), argc - 1, argv + 1);
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({help, version});
    // An unknown option such as -x fails here, and CommandLine words the error.
    if (!parser.parse(line.Arguments())) {
        arguments.request = StartArguments::WrongUsage;
        arguments.error = line.ErrorText(parser);
        return arguments;
    }
    const QStringList positional = parser.positionalArguments();
    // Help wins over version, and both win over the argument count: listhauler -v a b prints the
    // version rather than reporting a second list.
    if (parser.isSet(help)) {
        arguments.request = StartArguments::Help;
    } else if (parser.isSet(version)) {
        arguments.request = StartArguments::Version;
    } else if (positional.size() > 1) {
        arguments.request = StartArguments::WrongUsage;
        arguments.error = QStringLiteral("лишний аргумент «") + line.Text(positional[1]) +
                          QStringLiteral("»: окно открывает один список");
    } else if (!positional.isEmpty()) {
        // Bytes keeps the name's bytes as given, while Text above gives it for display.
        arguments.playlist = line.Bytes(positional[0]);
    }
    return arguments;
}

int AnswerOnConsole(const StartArguments &arguments)
{
    switch (arguments.request) {
    case StartArguments::Help: Write(stdout, Help()); return 0;
    case StartArguments::Version:
        Write(stdout, QStringLiteral("listhauler " LISTHAULER_VERSION "\n"));
        return 0;
    // 2 marks a wrong call and 0 marks help or version. Window needs no answer here and also
    // yields 0.
    case StartArguments::WrongUsage:
        Write(stderr, QStringLiteral("listhauler: ") + arguments.error + QLatin1Char('\n') + Usage +
                          QStringLiteral("Подробнее: listhauler --help\n"));
        return 2;
    case StartArguments::Window: break;
    }
    return 0;
}

// The file bytes are copied into the lambda, and Form1 is the timer's context object, so the call
// is dropped if the window is destroyed before the loop reaches it.
void ShowWindow(TForm1 &Form1, const StartArguments &arguments)
{
    Form1.show();
    // From the message loop, as a command: what escapes it is shown and the program goes on.
    if (arguments.playlist)
        QTimer::singleShot(0, &Form1,
                           [&Form1, file = *arguments.playlist] { Form1.OpenPlaylist(file); });
}
