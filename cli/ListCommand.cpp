// listhauler-cli list [--tsv] PLAYLIST: every entry with its state, for a person or, with
// --tsv, one escaped line per entry for scripts. A damaged playlist lists the entries read
// before the fault, then the warning on stderr, and exits 1.
#include "cli/Commands.h"

#include "platform/core/DisplayText.h"
#include "platform/core/ErrorText.h"
#include "playlist/PlaylistReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

int RunList(int argc, char **argv)
{
    bool tsv = false;
    bool optionsEnded = false;
    const char *playlist = nullptr;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        if (!optionsEnded && std::strcmp(arg, "--") == 0)
            optionsEnded = true;
        else if (!optionsEnded && std::strcmp(arg, "--tsv") == 0)
            tsv = true;
        else if ((!optionsEnded && arg[0] == '-' && arg[1] != '\0') || playlist != nullptr)
            return Usage();
        else
            playlist = arg;
    }
    if (playlist == nullptr)
        return Usage();

    const PlaylistReadResult result = ReadPlaylist(QByteArray(playlist));
    if (!result.Opened) {
        PrintError(result.Error);
        return 1;
    }
    qsizetype missing = 0;
    for (const PlaylistEntry &entry : result.Entries)
        missing += entry.Present ? 0 : 1;
    if (tsv)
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
