// listhauler-cli list [--tsv] PLAYLIST: every entry with its state, for a person or, with
// --tsv, one escaped line per entry for scripts. A damaged playlist lists the entries read
// before the fault, then the warning on stderr, and exits 1.
#include "cli/Commands.h"

#include "cli/Console.h"
#include "core/CommandLine.h"
#include "core/DisplayText.h"
#include "core/ErrorText.h"
#include "playlist/CueReader.h"
#include "playlist/PlaylistReader.h"

#include <QCommandLineParser>
#include <QDir>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void Write(const QByteArray &bytes)
{
    Console::Write(stdout, bytes);
}

// The --tsv lines, gathered into large writes: a 100,000-entry list goes out in a few dozen
// system calls. Raw bytes, with the four characters that would break a line or a field
// escaped; runs of plain bytes, nearly every field whole, are copied at once.
class TsvWriter {
public:
    TsvWriter() : buffer_(kBufferBytes) {}
    ~TsvWriter() { Flush(); }

    void Put(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return; // an empty field may have no data at all, which memcpy must not be given
        if (used_ + size_t(bytes.size()) > buffer_.size()) {
            Flush();
            if (size_t(bytes.size()) > buffer_.size()) {
                Console::Write(stdout, bytes);
                return;
            }
        }
        std::memcpy(buffer_.data() + used_, bytes.data(), size_t(bytes.size()));
        used_ += size_t(bytes.size());
    }
    void PutEscaped(QByteArrayView field)
    {
        static constexpr auto kEscape = [] {
            std::array<char, 256> table{};
            table[uchar('\t')] = 't';
            table[uchar('\n')] = 'n';
            table[uchar('\r')] = 'r';
            table[uchar('\\')] = '\\';
            return table;
        }();
        const char *plain = field.data();
        const char *const end = field.data() + field.size();
        for (const char *p = plain; p != end; ++p) {
            // Eight bytes at a time while none of them is a control character or a backslash.
            while (end - p >= 8 && !MayNeedEscape(p))
                p += 8;
            // The last few bytes, as the eight that end the field.
            if (end - p < 8 && end - field.data() >= 8 && !MayNeedEscape(end - 8))
                p = end;
            if (p == end)
                break;
            if (const char escaped = kEscape[uchar(*p)]) {
                Put(QByteArrayView(plain, p - plain));
                const char pair[2] = {'\\', escaped};
                Put(QByteArrayView(pair, 2));
                plain = p + 1;
            }
        }
        Put(QByteArrayView(plain, end - plain));
    }
    void Flush()
    {
        Console::Write(stdout, QByteArrayView(buffer_.data(), qsizetype(used_)));
        used_ = 0;
    }

private:
    static bool MayNeedEscape(const char *eight)
    {
        constexpr quint64 kOnes = 0x0101010101010101ULL;
        constexpr quint64 kHighs = 0x8080808080808080ULL;
        quint64 word;
        std::memcpy(&word, eight, 8);
        const quint64 backslashes = word ^ (uchar('\\') * kOnes);
        return (((word - 0x20 * kOnes) & ~word) | ((backslashes - kOnes) & ~backslashes)) & kHighs;
    }
    static constexpr size_t kBufferBytes = 256 * 1024;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

void PrintTsv(const PlaylistReadResult &result)
{
    const PlaylistEntries &entries = result.Entries;
    TsvWriter out;
    const bool tracks = entries.HasTracks();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        out.Put(entries.Present(i) ? "1\t" : "0\t");
        out.PutEscaped(entries.Title(i));
        out.Put("\t");
        out.PutEscaped(entries.Path(i));
        out.Put("\t");
        const auto [folder, rest] = entries.LocationParts(i);
        // Where '/' is the system's separator the location is written in its two parts, as it
        // is kept; on Windows it is shown with backslashes.
        if (QDir::separator() == QLatin1Char('/')) {
            out.PutEscaped(folder);
            out.PutEscaped(rest);
        } else {
            out.PutEscaped(NativeSeparators(entries.Location(i)));
        }
        // A list with tracks of album images has a fifth column: the track's span in its
        // image, START-END as the sheet writes times, END empty for a file's last track.
        if (tracks) {
            out.Put("\t");
            if (const EntryTrack *track = entries.Track(i))
                out.Put(QByteArray(CueTime(track->Start) + '-' + CueTime(track->End)));
        }
        out.Put("\n");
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
    Console::Write(stderr, bytes);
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
        "                   Где в списке есть дорожки образа диска (лист CUE), пятый\n"
        "                   столбец — место дорожки в образе: НАЧАЛО-КОНЕЦ (мм:сс:кк)\n"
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
    const qsizetype missing = result.Entries.MissingCount();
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
