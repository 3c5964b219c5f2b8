// `listhauler-cli copy`: reads a playlist as the window does and copies its present files
// with the same engine, asking at the prompt when there is a person at the terminal.
#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/CopyConversion.h"
#include "cli/ProgressLine.h"
#include "core/CommandLine.h"
#include "core/DeviceLimits.h"
#include "core/DisplayText.h"
#include "engine/CopyEngine.h"
#include "engine/CopyText.h"
#include "playlist/PlaylistCopy.h"
#include "playlist/PlaylistReader.h"
#include "session/CopySession.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The device's limits, from the table they are parsed by.
QString DeviceHelp()
{
    QString text = QStringLiteral(
        "  Устройство, которое будет играть копию (без этих параметров ограничений нет):\n"
        "  --device=ИМЯ     профиль: ");
    QStringList names;
    for (const DeviceProfile &p : DeviceProfiles())
        names << p.key + QStringLiteral(" («") + p.name + QStringLiteral("»)");
    text += names.join(QStringLiteral(", ")) + QStringLiteral("; параметры ниже его меняют\n");
    for (const DeviceOption &o : DeviceOptions()) {
        const QString head =
            QStringLiteral("  --%1=%2").arg(QLatin1String(o.name), QLatin1String(o.valueName));
        // A long option has its help on the next line, as --playlist's has.
        if (head.size() < 19)
            text += head.leftJustified(19);
        else
            text += head + QStringLiteral("\n") + QString(19, QLatin1Char(' '));
        text += QString::fromUtf8(o.help);
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

QString CopyHelp()
{
    return QStringLiteral(
               "listhauler-cli copy [параметры] ПЛЕЙЛИСТ КАТАЛОГ\n"
               "  Копирует каждый существующий файл списка в КАТАЛОГ, в порядке списка и без\n"
               "  подкаталогов, как окно программы: с ходом копирования и вопросами в терминале.\n"
               "  Файл не остаётся записанным наполовину, и ничто не заменяется без согласия.\n"
               "  --replace=ask    в КАТАЛОГЕ уже есть другой файл с тем же именем: спросить (так "
               "и\n"
               "                   без параметра; без терминала такой файл не копируется: ошибка)\n"
               "  --replace=all    заменить все такие файлы\n"
               "  --replace=none   не заменять: пропустить новые файлы\n"
               "  --replace=both   оставить оба: новый получит имя «имя (2).расширение»\n"
               "  -y, --yes        не спрашивать перед началом: копировать, даже если места мало,\n"
               "                   а на диске FAT заменить недопустимые в именах знаки на «_» "
               "(без\n"
               "                   терминала и без --yes копирование при нехватке места не\n"
               "                   начинается, а файлы с такими именами не копируются)\n"
               "  --number         нумеровать файлы по порядку списка: «01 - имя.mp3», «02 - …»;\n"
               "                   номер, с которого имя уже начинается («01 - », «01. »), не\n"
               "                   повторяется\n"
               "  --latin-names    имена файлов латиницей («Жук.mp3» → «Zhuk.mp3»), для магнитол,\n"
               "                   которые не показывают кириллицу\n"
               "  --playlist[=m3u8|m3u]\n"
               "                   записать в КАТАЛОГ список воспроизведения скопированных "
               "файлов,\n"
               "                   под именем списка: m3u8 (так и без значения) — в UTF-8,\n"
               "                   m3u — в Windows-1251 со строками CR LF, для старых "
               "автомагнитол\n"
               "  --update         обновить КАТАЛОГ по списку: скопировать новое, переименовать\n"
               "                   то, что сменило место в списке, и удалить из КАТАЛОГА файлы,\n"
               "                   которые программа записала туда для этого списка и которых в\n"
               "                   нём больше нет (кроме изменённых после записи). Чужие файлы не\n"
               "                   трогаются никогда. Перед удалением спрашивает; без терминала\n"
               "                   удаляет только с --yes, а без него ничего не меняет (код 3)\n"
               "  --dry-run        показать, что сделает обновление, и ничего не менять\n"
               "  --no-wait        КАТАЛОГ обновляет другая копия программы: не ждать её, а сразу\n"
               "                   закончить (код 3); без параметра — ждать (Ctrl-C прерывает)\n") +
           CopyConversion::Help() + DeviceHelp() +
           QStringLiteral("  -h, --help       справка по команде\n");
}

namespace {

// Ctrl-C, a closed terminal or a polite kill cancel the copy, so that no partial file stays
// (Console::CatchInterrupts).
std::atomic<bool> interrupted{false};

// The Latin letter on the key of a Russian one (ЙЦУКЕН), so that an answer typed without
// switching the layout counts: «к» is r, «Ы» is S. Anything else as it is.
char LatinKey(const QByteArray &line)
{
    static const QString russian = QStringLiteral("йцукенгшщзфывапролдячсмить");
    static const char latin[] = "qwertyuiopasdfghjklzxcvbnm";
    const QString text = QString::fromUtf8(line);
    if (text.isEmpty() || text.at(0) == u'\n')
        return ' ';
    const QChar first = text.at(0);
    if (const qsizetype at = russian.indexOf(first.toLower()); at >= 0)
        return first.isUpper() ? char(latin[at] - 'a' + 'A') : latin[at];
    return first.unicode() < 0x80 ? char(first.unicode()) : ' ';
}

void Print(FILE *to, const QString &text)
{
    Console::Write(to, QString(text + QLatin1Char('\n')).toUtf8());
}

// `label` and the quoted name (QuotedName) as one line. An update prints a line for each of
// thousands of kept files: a UTF-8 name where '/' is the separator goes out as its own bytes,
// without a round trip through QString.
void PrintNamed(FILE *to, QByteArrayView labelUtf8, const QByteArray &name)
{
    if (QDir::separator() != QLatin1Char('/') || !IsValidUtf8(name)) {
        Print(to, QString::fromUtf8(labelUtf8) + QuotedName(name));
        return;
    }
    QByteArray line;
    line.reserve(labelUtf8.size() + name.size() + 6);
    line.append(labelUtf8).append("«").append(name).append("»\n");
    Console::Write(to, line);
}

QString Facts(const FileFacts &f)
{
    return QStringLiteral("(") + FormatSize(f.size) + QStringLiteral(", ") +
           FormatDate(f.mtimeSec) + QStringLiteral(")");
}

// Yes to «[д/н]»: д, да, y, yes in any case. No at the end of input or on Ctrl-C.
bool AskRemoval(const QString &text)
{
    Console::Write(stderr, text.toUtf8());
    std::fflush(stderr);
    QByteArray line;
    if (interrupted || !Console::ReadLine(line) || interrupted)
        return false;
    const QString answer = QString::fromUtf8(line).trimmed().toLower();
    return answer == QStringLiteral("д") || answer == QStringLiteral("да") ||
           answer == QStringLiteral("y") || answer == QStringLiteral("yes");
}

class ConsoleObserver : public CopyObserver {
public:
    // `yes`: --yes, every question before the start answered "go on" without asking.
    ConsoleObserver(bool interactive, bool yes) : interactive_(interactive), yes_(yes) {}

    // The notes, the plan of an update, and the removals to agree to.
    bool AskUpdate(const UpdateQuestion &q) override
    {
        for (const QString &note : q.notes)
            Print(stderr, note);
        if (q.update || q.dryRun)
            Print(stdout,
                  QStringLiteral("План: ") + q.counts +
                      (q.removeFirst ? QStringLiteral("; удаление до копирования: иначе мало места")
                                     : QString()));
        if (!q.NeedsConsent() || yes_)
            return true;
        if (!interactive_) {
            Print(stderr, QStringLiteral("Обновление удалит из каталога %1; без терминала "
                                         "это делается только с --yes. Ничего не изменено.")
                              .arg(FilesCount(q.removals.size())));
            return false;
        }
        Print(stderr, q.reason);
        for (qsizetype i = 0; i < q.removals.size(); ++i)
            Print(stderr,
                  QStringLiteral("  ") + QuotedName(q.removals[i]) +
                      (q.remade.value(i) ? QStringLiteral(" (будет записан заново)") : QString()));
        if (AskRemoval(q.question + QStringLiteral(" [д/н]: ")))
            return true;
        Print(stderr, QStringLiteral("Обновление отменено: ничего не изменено."));
        return false;
    }

    void Progress(const CopyProgress &p) override
    {
        if (p.phase == CopyProgress::Flushing) {
            ClearBar();
            Print(stderr, QStringLiteral("Запись на диск…"));
            return;
        }
        if (p.phase != CopyProgress::Copying || p.fileIndex == 0)
            return;
        ProgressLineParts parts;
        parts.parts = QStringList{QStringLiteral("%1 из %2").arg(p.fileIndex).arg(p.fileCount),
                                  FormatSize(p.bytesDone) + QStringLiteral(" из ") +
                                      FormatSize(p.bytesTotal)};
        for (const QString &part : {AudioProgressText(p), SpeedText(p), RemainingText(p)}) {
            if (!part.isEmpty())
                parts.parts << part;
        }
        if (!interactive_) {
            // A log gets a line a second, not a line a block.
            if (lastLine_.isValid() && lastLine_.elapsed() < 1000)
                return;
            lastLine_.start();
            Print(stderr, QStringLiteral("Копирование: ") + parts.parts.join(QStringLiteral(", ")));
            return;
        }
        parts.percent = ProgressPermille(p) / 10;
        parts.name = DecodeForDisplay(p.file.mid(p.file.lastIndexOf('/') + 1));
        // The last column is left for the cursor, so that the terminal does not wrap.
        const QString bar = FitProgressLine(parts, Console::Columns() - 1);
        Console::Write(stderr, QByteArray("\r" + bar.toUtf8() + "\033[K"));
        barShown_ = true;
    }

    bool CancelRequested() override { return interrupted; }

    ClashAnswer AskClash(const ClashQuestion &q) override
    {
        QString text = QStringLiteral("Файл ") + QuotedName(q.target);
        if (q.earlierSource.isEmpty())
            text +=
                QStringLiteral(" уже есть ") + Facts(q.targetFacts) +
                (q.targetFacts.symlink ? QStringLiteral(", это символическая ссылка") : QString());
        else
            text += QStringLiteral(" будет скопирован из ") + QuotedName(q.earlierSource) +
                    QLatin1Char(' ') + Facts(q.targetFacts);
        text +=
            QStringLiteral(".\nНовый: ") + QuotedName(q.source) + QLatin1Char(' ') +
            Facts(q.sourceFacts) +
            QStringLiteral(".\nЗаменить [r], заменить все [R], пропустить [s], пропустить все [S], "
                           "оставить оба [b], оставить оба для всех [B], отменить [c]: ");
        for (;;) {
            const char c = Ask(text);
            switch (c) {
            case 'r': return ClashAnswer::Replace;
            case 'R': return ClashAnswer::ReplaceAll;
            case 's': return ClashAnswer::Skip;
            case 'S': return ClashAnswer::SkipAll;
            case 'b': return ClashAnswer::KeepBoth;
            case 'B': return ClashAnswer::KeepBothAll;
            case 'c':
            case 0: return ClashAnswer::Cancel;
            default: break;
            }
        }
    }

    ErrorAnswer AskError(const ErrorQuestion &q) override
    {
        if (!interactive_)
            return ErrorAnswer::Skip;
        const QString text =
            q.text +
            QStringLiteral("\nПовторить [r], пропустить [s], пропустить все [S], отменить [c]: ");
        for (;;) {
            switch (Ask(text)) {
            case 'r': return ErrorAnswer::Retry;
            case 's': return ErrorAnswer::Skip;
            case 'S': return ErrorAnswer::SkipAll;
            case 'c':
            case 0: return ErrorAnswer::Cancel;
            default: break;
            }
        }
    }

    bool AskLowSpace(const SpaceQuestion &q) override
    {
        return AskYes(LowSpaceText(q) + QStringLiteral("\nВсё равно начать? [y/N]: "));
    }

    bool AskFatTooLarge(const QList<QByteArray> &files) override
    {
        return AskYes(FatTooLargeText(files) +
                      QStringLiteral("\nПропустить их и продолжить? [y/N]: "));
    }

    FatNameAnswer AskFatNamesOn(const QList<QByteArray> &files, FileSystemKind kind) override
    {
        const QString text =
            FatNamesText(files, kind) +
            QStringLiteral(
                "\nЗаменить эти знаки на «_» [r], пропустить эти файлы [s], отменить [c]: ");
        for (;;) {
            switch (Ask(text)) {
            case 'r': return FatNameAnswer::Rename;
            case 's': return FatNameAnswer::Skip;
            case 'c':
            case 0: return FatNameAnswer::Cancel;
            default: break;
            }
        }
    }

    void ClearBar()
    {
        if (barShown_)
            Console::Write(stderr, "\r\033[K");
        barShown_ = false;
    }

private:
    // The first letter of the answer, a Russian one as the Latin on its key; 0 at the end of
    // input or on Ctrl-C.
    char Ask(const QString &text)
    {
        ClearBar();
        Console::Write(stderr, text.toUtf8());
        std::fflush(stderr);
        QByteArray line;
        if (interrupted || !Console::ReadLine(line) || interrupted)
            return 0;
        return LatinKey(line);
    }

    bool AskYes(const QString &text)
    {
        const char c = Ask(text);
        return c == 'y' || c == 'Y';
    }

    bool interactive_;
    bool yes_;
    bool barShown_ = false;
    QElapsedTimer lastLine_;
};

struct Arguments {
    bool ok = false;
    int exitCode = 2; // when not ok: the help was shown (0) or the call was wrong (2)
    std::optional<ClashPolicy> replace;
    bool yes = false;
    bool number = false;     // --number: names prefixed «NN - » in list order
    bool latinNames = false; // --latin-names: file names in Latin letters
    QByteArray playlist;     // --playlist[=m3u8|m3u]: "" none, "m3u8" or "m3u"
    bool update = false;     // --update: the folder made to match the list
    bool dryRun = false;     // --dry-run: the update's plan printed, nothing changed
    bool noWait = false;     // --no-wait: a folder that another run has is not waited for
    DeviceLimits device;     // --device and the limits' own options
    QByteArray playlistFile, folder;
    std::shared_ptr<CopyConversion> conversion = std::make_shared<CopyConversion>();
};

// QCommandLineParser has no option with an optional value: a bare --playlist (one that is not
// the value of --replace) becomes --playlist=m3u8 before the parser sees it.
void GiveBarePlaylistItsValue(QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QStringLiteral("--"))
            return;
        if (a == QStringLiteral("--replace"))
            ++i;
        else if (a == QStringLiteral("--playlist"))
            arguments[i] = QStringLiteral("--playlist=m3u8");
    }
}

std::optional<ClashPolicy> ReplacePolicy(const QString &value)
{
    if (value == QStringLiteral("ask"))
        return ClashPolicy::Ask;
    if (value == QStringLiteral("all"))
        return ClashPolicy::ReplaceAll;
    if (value == QStringLiteral("none"))
        return ClashPolicy::SkipAll;
    if (value == QStringLiteral("both"))
        return ClashPolicy::KeepBothAll;
    return std::nullopt;
}

QString Quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

Arguments Parse(int argc, char **argv)
{
    Arguments args;
    CommandLine line(QStringLiteral("listhauler-cli copy"), argc, argv);
    GiveBarePlaylistItsValue(line.Arguments());
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption replace(QStringLiteral("replace"), QString(), QStringLiteral("как"));
    const QCommandLineOption yes(QStringList{QStringLiteral("y"), QStringLiteral("yes")});
    const QCommandLineOption number(QStringLiteral("number"));
    const QCommandLineOption playlist(QStringLiteral("playlist"), QString(),
                                      QStringLiteral("форма"));
    const QCommandLineOption update(QStringLiteral("update"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption latinNames(QStringLiteral("latin-names"));
    const QCommandLineOption noWait(QStringLiteral("no-wait"));
    parser.addOptions({help, replace, yes, number, playlist, update, dryRun, latinNames, noWait});
    parser.addOptions(args.conversion->Options());
    const QCommandLineOption device(QStringLiteral("device"), QString(), QStringLiteral("имя"));
    parser.addOption(device);
    QList<QCommandLineOption> limits;
    for (const DeviceOption &o : DeviceOptions())
        limits.append(
            QCommandLineOption(QLatin1String(o.name), QString(), QLatin1String(o.valueName)));
    parser.addOptions(limits);
    if (!parser.parse(line.Arguments())) {
        args.exitCode = WrongUsage(line.ErrorText(parser));
        return args;
    }
    if (parser.isSet(help)) {
        args.exitCode = ShowHelp(CopyHelp() + QLatin1Char('\n') + HelpFooter());
        return args;
    }
    if (parser.isSet(replace)) {
        // The last one counts, as with any repeated option.
        const QString value = parser.values(replace).constLast();
        args.replace = ReplacePolicy(value);
        if (!args.replace) {
            args.exitCode = WrongUsage(QStringLiteral("--replace: неизвестное значение ") +
                                       Quoted(line.Text(value)) +
                                       QStringLiteral(", нужно ask, all, none или both"));
            return args;
        }
    }
    if (parser.isSet(playlist)) {
        const QString value = parser.values(playlist).constLast();
        if (value != QStringLiteral("m3u8") && value != QStringLiteral("m3u")) {
            args.exitCode =
                WrongUsage(QStringLiteral("--playlist: неизвестное значение ") +
                           Quoted(line.Text(value)) + QStringLiteral(", нужно m3u8 или m3u"));
            return args;
        }
        args.playlist = value.toLatin1();
    }
    if (const QString wrong = args.conversion->Parse(
            parser, [&line](const QString &v) { return line.Text(v); }, !args.playlist.isEmpty());
        !wrong.isEmpty()) {
        args.exitCode = WrongUsage(wrong);
        return args;
    }
    if (parser.isSet(device)) {
        const QString value = parser.values(device).constLast();
        const DeviceProfile *profile = FindDeviceProfile(value);
        if (!profile) {
            QStringList keys;
            for (const DeviceProfile &p : DeviceProfiles())
                keys << p.key;
            args.exitCode = WrongUsage(QStringLiteral("--device: неизвестное устройство ") +
                                       Quoted(line.Text(value)) + QStringLiteral(", нужно ") +
                                       keys.join(QStringLiteral(", ")));
            return args;
        }
        args.device = profile->limits;
    }
    for (qsizetype i = 0; i < limits.size(); ++i) {
        if (!parser.isSet(limits[i]))
            continue;
        const QString value = parser.values(limits[i]).constLast();
        if (!DeviceOptions()[i].apply(args.device, value)) {
            args.exitCode = WrongUsage(DeviceOptionError(DeviceOptions()[i], line.Text(value)));
            return args;
        }
    }
    args.yes = parser.isSet(yes);
    args.number = parser.isSet(number);
    args.latinNames = parser.isSet(latinNames);
    args.dryRun = parser.isSet(dryRun);
    args.noWait = parser.isSet(noWait);
    args.update = parser.isSet(update) || args.dryRun;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2) {
        args.exitCode = WrongUsage(
            positional.isEmpty() ? QStringLiteral("не указаны плейлист и каталог")
            : positional.size() == 1
                ? QStringLiteral("не указан каталог")
                : QString(QStringLiteral("лишний аргумент ") + Quoted(line.Text(positional[2]))));
        return args;
    }
    args.playlistFile = line.Bytes(positional[0]);
    args.folder = line.Bytes(positional[1]);
    args.ok = true;
    return args;
}

} // namespace

int RunCopy(int argc, char **argv)
{
    const Arguments args = Parse(argc, argv);
    if (!args.ok)
        return args.exitCode;
    const bool interactive = Console::IsInteractive();

    // The plan follows at once: it takes each file's status from the reader's check.
    ReadControl read;
    read.keepSeen = true;
    const PlaylistReadResult playlist = ReadPlaylist(args.playlistFile, &read);
    if (!playlist.Opened) {
        Print(stderr, playlist.Error);
        return 1;
    }
    // A damaged playlist is copied as far as it was read, as the window does; the warning
    // comes first, and the exit code says that the playlist was not copied whole.
    if (!playlist.Warning.isEmpty())
        Print(stderr, playlist.Warning);
    CopySessionRequest request;
    request.entries = playlist.Entries;
    request.playlistFile = args.playlistFile;
    request.damaged = !playlist.Warning.isEmpty();
    request.folder = args.folder;
    request.options.Number = args.number;
    request.options.LatinNames = args.latinNames;
    request.options.Device = args.device;
    request.options.WritePlaylist = !args.playlist.isEmpty();
    request.options.Form = args.playlist == "m3u" ? PlaylistForm::M3u : PlaylistForm::M3u8;
    request.options.Update = args.update;
    if (playlist.Entries.HasTracks()) {
        if (const QString wrong = args.conversion->LoadForTracks(); !wrong.isEmpty()) {
            Print(stderr, wrong);
            return 1;
        }
    }
    request.conversion = args.conversion->Step();
    if (const QString problem = CopySession::Problem(request); !problem.isEmpty()) {
        Print(stderr, problem);
        return 1;
    }
    CopySession session(std::move(request));
    // Another run into the folder goes first; this one waits for it, or stops.
    FolderWait wait;
    wait.wait = !args.noWait;
    wait.waiting = [&session] {
        Console::CatchInterrupts(interrupted); // Ctrl-C ends the wait, with nothing changed
        Print(stderr, session.WaitText());
        std::fflush(stderr);
    };
    wait.cancelled = [] { return interrupted.load(); };
    switch (session.TakeFolder(wait)) {
    case FolderTurn::Taken: break;
    case FolderTurn::Busy: Print(stderr, session.WaitText()); return 3;
    case FolderTurn::Cancelled:
        Print(stderr, QStringLiteral("Ожидание прервано: ничего не изменено."));
        return 3;
    }
    // Ctrl-C stops the work with nothing half-written (and a question with nothing changed).
    Console::CatchInterrupts(interrupted);
    RunChoices choices;
    // With nobody to ask, a clash is an error for that file: never a silent replace.
    choices.base.clashes = args.replace.value_or(ClashPolicy::Ask);
    if (choices.base.clashes == ClashPolicy::Ask && !interactive)
        choices.base.clashes = ClashPolicy::Fail;
    choices.base.preStart = args.yes      ? PreStartPolicy::AcceptAll
                            : interactive ? PreStartPolicy::Ask
                                          : PreStartPolicy::Refuse;
    choices.dryRun = args.dryRun;
    ConsoleObserver observer(interactive, args.yes);
    const CopySessionResult result = session.Run(observer, choices);
    observer.ClearBar();
    if (!result.problem.isEmpty())
        Print(stderr, result.problem);
    for (const ReportLine &line : result.lines) {
        FILE *to = line.error ? stderr : stdout;
        if (line.label)
            PrintNamed(to, line.label, line.name);
        else
            Print(to, line.text);
    }
    std::fflush(stdout);
    return result.exitStatus;
}
