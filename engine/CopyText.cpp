/*
 * Turns the copy engine's data into Russian text for the dialogs and the console: sizes, dates,
 * durations, progress pieces, the questions asked before a copy starts, dry-run acts and the
 * report of a finished copy. ReportLines walks a CopyReport once and lets the ReportForm choose
 * which events get a line. It also tallies ReportCounts, which CountsLine prints later.
 * SummaryLines is the dialog form of that report as plain strings. SizeText backs both the plain
 * FormatSize and the directed rounding of the low-space notice.
 */
#include "engine/CopyText.h"

#include "core/DisplayText.h"
#include "engine/fs/FileSystem.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

QString FileList(const QList<QByteArray> &files)
{
    QStringList lines;
    for (const QByteArray &f : files)
        lines << QuotedName(f);
    return lines.join(QLatin1Char('\n'));
}

enum class Rounding { Nearest, Up, Down };

// Divides by 1024 until the value is below 1024 or reaches ТБ, and shows one decimal only for
// values below 10 that are not whole. Example: 1572864 bytes gives 1.5, shown as «1,5 МБ». A value
// of 30.2 MB gets no decimal, so Up gives «31 МБ», and Down on 29.8 gives «29 МБ».
QString SizeText(qint64 bytes, Rounding rounding)
{
    static const QString units[] = {QStringLiteral("КБ"), QStringLiteral("МБ"),
                                    QStringLiteral("ГБ"), QStringLiteral("ТБ")};
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" байт");
    double value = static_cast<double>(bytes);
    int unit = -1;
    // The unit stops at ТБ, so a size of 1024 ТБ or more is shown as a number of 1024 or above.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    const int decimals = value < 10 && value != static_cast<qint64>(value) ? 1 : 0;
    const double scale = decimals ? 10 : 1;
    if (rounding == Rounding::Up)
        value = std::ceil(value * scale) / scale;
    else if (rounding == Rounding::Down)
        value = std::floor(value * scale) / scale;
    // The Russian locale writes the decimal comma, as in «1,5 ГБ».
    const QLocale russian(QLocale::Russian);
    return russian.toString(value, 'f', decimals) + QLatin1Char(' ') + units[unit];
}

} // namespace

QString FormatSize(qint64 bytes)
{
    return SizeText(bytes, Rounding::Nearest);
}

QString FormatDate(qint64 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch)
        .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString FormatDuration(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    // Minutes within the hour, padded only after hours: 65 s gives «1:05», and 3723 s gives
    // «1:02:03».
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(ss);
    return QStringLiteral("%1:%2").arg(m).arg(ss);
}

int ProgressPermille(const CopyProgress &p)
{
    const auto permille = [](qint64 done, qint64 total) {
        return total > 0 ? static_cast<int>(std::clamp<qint64>(done * 1000 / total, 0, 1000)) : 0;
    };
    // The weighed work is preferred because it counts converted audio as well as bytes. Bytes are
    // the fallback, and 0 is returned when neither total is known. The clamp keeps any overshoot
    // at 1000, and 250 of 1000 gives 250.
    return p.workTotal > 0 ? permille(p.workDone, p.workTotal)
                           : permille(p.bytesDone, p.bytesTotal);
}

QString AudioProgressText(const CopyProgress &p)
{
    if (p.audioMsTotal <= 0)
        return {};
    return QStringLiteral("звук ") + FormatDuration(p.audioMsDone / 1000) + QStringLiteral(" из ") +
           FormatDuration(p.audioMsTotal / 1000);
}

QString SpeedText(const CopyProgress &p)
{
    // No speed is shown while audio converts, because the written bytes do not follow that work. A
    // zero elapsed time also returns early, which keeps the division safe. Example: 3145728 bytes
    // in 1000 ms gives «3 МБ/с».
    if (p.audioMsTotal > 0 || p.elapsedMs <= 0)
        return {};
    const qint64 speed = p.bytesDone * 1000 / p.elapsedMs;
    return speed > 0 ? FormatSize(speed) + QStringLiteral("/с") : QString();
}

QString RemainingText(const CopyProgress &p)
{
    if (p.remainingMs < 0)
        return {};
    // Adding 500 rounds to the nearest second: 1499 ms gives 1 s, and 1500 ms gives 2 s.
    return QStringLiteral("осталось ") + FormatDuration((p.remainingMs + 500) / 1000);
}

QString FilesCount(qint64 count)
{
    // The last one and two digits choose the Russian form: «файл» for 1 but not 11, and «файла»
    // for 2–4 but not 12–14. Everything else takes «файлов», so 21 gives «файл» and 112 gives
    // «файлов».
    const qint64 tens = count % 100, ones = count % 10;
    const QString word = ones == 1 && tens != 11 ? QStringLiteral("файл")
                         : ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)
                             ? QStringLiteral("файла")
                             : QStringLiteral("файлов");
    return QString::number(count) + QLatin1Char(' ') + word;
}

QString LowSpaceText(const SpaceQuestion &q)
{
    return QStringLiteral("Недостаточно места в ") + QuotedName(q.destination) +
           // Up and down: rounded to the nearest, 30.2 and 29.8 MB would both read «30 МБ».
           QStringLiteral(": нужно ") + SizeText(q.needed, Rounding::Up) +
           QStringLiteral(", свободно ") + SizeText(q.available, Rounding::Down) +
           QStringLiteral(".");
}

QString FatTooLargeText(const QList<QByteArray> &files)
{
    return QStringLiteral("Эти файлы не меньше 4 ГБ, а диск FAT не может хранить такие файлы:\n") +
           FileList(files);
}

QString FileSystemName(FileSystemKind kind)
{
    // Any kind other than ExFat is named «FAT».
    return kind == FileSystemKind::ExFat ? QStringLiteral("exFAT") : QStringLiteral("FAT");
}

QString FatNamesText(const QList<QByteArray> &files, FileSystemKind kind)
{
    return QStringLiteral("В именах этих файлов есть знаки, которые диск ") + FileSystemName(kind) +
           QStringLiteral(" не допускает (\" * : < > ? \\ |):\n") + FileList(files);
}

QStringList SummaryLines(const CopyReport &report)
{
    QStringList lines;
    // The dialog form lists only the stopping error, skips, failures and files a cancel did not
    // reach. Nothing here names a removal, so no folder is passed.
    for (const ReportLine &line : ReportLines(report, ReportForm::Dialog))
        lines << line.Text();
    return lines;
}

QString ActText(const FolderAct &act)
{
    switch (act.kind) {
    case FolderAct::Copy:
    // A replacement is worded the same as a copy.
    case FolderAct::Replace:
        return QStringLiteral("Копировать: ") + QuotedName(act.from) + QStringLiteral(" → ") +
               QuotedName(act.name);
    case FolderAct::Rename:
        return QStringLiteral("Переименовать: ") + QuotedName(act.from) + QStringLiteral(" → ") +
               QuotedName(act.name);
    case FolderAct::Remove: return QStringLiteral("Удалить: ") + QuotedName(act.name);
    }
    return {};
}

QString ReportLine::Text() const
{
    // With a label, the line is the UTF-8 label followed by the quoted name. Without one, it is
    // the stored text.
    return label ? QString::fromUtf8(label) + QuotedName(name) : text;
}

namespace {

// The words of the events whose wording differs between the two forms; empty: not shown.
struct ReportWords {
    bool everyFile;          // a line for each file done and each removal, not only failures
    bool errorFirst;         // what stopped the whole copy, before the files
    const char *notReached;  // a file a cancel did not reach
    const char *madeSkipped; // the playlist of the copies, not written by choice
};

// The dialog shows only what went wrong, puts the stopping error first and names unreached files.
// The console shows every file and puts the error after them.
const ReportWords &WordsOf(ReportForm form)
{
    static const ReportWords dialog{false, true, "Не скопирован (отмена): ", "Не записан: "};
    static const ReportWords console{true, false, nullptr, "Список воспроизведения не записан: "};
    return form == ReportForm::Dialog ? dialog : console;
}

// Named lines are plain by default, while Said lines are errors by default, since most free-text
// lines are failure reasons.
ReportLine Named(const char *label, const QByteArray &name, bool error = false)
{
    return {error, label, name, {}};
}

ReportLine Said(const QString &text, bool error = true)
{
    return {error, nullptr, {}, text};
}

} // namespace

QList<ReportLine> ReportLines(const CopyReport &report, ReportForm form, const QByteArray &folder,
                              ReportCounts *counts)
{
    const ReportWords &words = WordsOf(form);
    ReportCounts c;
    QList<ReportLine> lines;
    if (words.errorFirst && !report.error.isEmpty())
        lines << Said(report.error);
    // A Duplicate counts as identical but gets no line in either form.
    for (const FileOutcome &f : report.files) {
        switch (f.result) {
        case FileResult::Copied:
            ++c.copied;
            if (words.everyFile)
                lines << Named("Скопирован: ", f.target);
            break;
        case FileResult::Identical:
            ++c.identical;
            if (words.everyFile)
                lines << Named("Уже есть: ", f.target);
            break;
        case FileResult::Duplicate: ++c.identical; break;
        case FileResult::Moved:
            ++c.renamed;
            if (words.everyFile)
                lines << Said(
                    QStringLiteral("Переименован: ") +
                        QuotedName(f.target.left(f.target.lastIndexOf('/') + 1) + f.from) +
                        QStringLiteral(" → ") + QuotedName(f.target),
                    false);
            break;
        case FileResult::Skipped:
            ++c.skipped;
            lines << Named("Пропущен: ", f.source);
            break;
        case FileResult::Failed:
            ++c.failed;
            lines << Said(f.reason);
            break;
        case FileResult::NotCopied:
            // Unreached files are listed only when there is no overall error, because the error
            // line already says why the rest stopped.
            if (words.notReached && report.error.isEmpty())
                lines << Named(words.notReached, f.source);
            break;
        }
    }
    if (words.everyFile) {
        // With its folder, as the other lines name their files.
        const QByteArray carried = FolderPath(folder);
        // The prefix is given exactly one trailing slash, whether or not FolderPath returns one.
        const QByteArray prefix = carried.endsWith('/') ? carried : carried + '/';
        for (const RemovalOutcome &r : report.removals) {
            if (r.result == RemovalResult::Removed) {
                ++c.removed;
                lines << Said(QStringLiteral("Удалён: ") + QuotedName(prefix + r.name), false);
            } else if (r.result == RemovalResult::Failed) {
                ++c.failed;
                lines << Said(r.reason);
            } else if (!r.reason.isEmpty()) {
                lines << Said(r.reason);
            }
        }
    }
    if (const std::optional<FileOutcome> &made = report.madeFile) {
        switch (made->result) {
        case FileResult::Copied:
            if (words.everyFile)
                lines << Named("Записан список воспроизведения: ", made->target);
            break;
        case FileResult::Identical:
            if (words.everyFile)
                lines << Named("Список воспроизведения не изменился: ", made->target);
            break;
        // Both forms give a non-null label for a skipped made file, each in its own words.
        case FileResult::Skipped: lines << Named(words.madeSkipped, made->source); break;
        case FileResult::Failed:
            ++c.failed;
            lines << Said(made->reason);
            break;
        default: break;
        }
    }
    // In the console form, the record's failure, the stopping error and the cancel come last,
    // after every file line.
    if (!words.errorFirst) {
        if (report.record && report.record->result == FileResult::Failed)
            lines << Said(report.record->reason); // the files are there; only the record is not
        if (!report.error.isEmpty()) {
            lines << Said(report.error);
            ++c.failed; // what stopped the whole copy (a lost volume, no room) is an error too
        }
        if (report.result == CopyResult::Cancelled)
            lines << Said(QStringLiteral("Копирование отменено."));
    }
    if (counts) {
        // Missing files are never counted from the report, only through the caller's MissingLine
        // lines. The incoming missing count is therefore carried over before the whole struct is
        // overwritten.
        c.missing = counts->missing;
        *counts = c;
    }
    return lines;
}

ReportLine MissingLine(const QByteArray &location)
{
    // Marked as an error, so it goes with the failures (the console's stderr).
    return Named("Нет файла: ", location, true);
}

QString CountsLine(const ReportCounts &c, bool update)
{
    QString line =
        QStringLiteral("Скопировано: %1, уже были: %2, пропущено: %3, нет файла: %4, ошибок: %5")
            .arg(c.copied)
            .arg(c.identical)
            .arg(c.skipped)
            .arg(c.missing)
            .arg(c.failed);
    // Renames and removals are printed only for an update.
    if (update)
        line += QStringLiteral(", переименовано: %1, удалено: %2").arg(c.renamed).arg(c.removed);
    return line;
}
