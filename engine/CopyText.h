#pragma once
// The Russian wording of sizes, dates and the copy's notices, shared by the dialogs and the
// console, so both say the same thing the same way.
#include "engine/ActGate.h"
#include "engine/CopyTypes.h"

#include <QString>

// «17 байт», «64 КБ», «1,5 ГБ».
QString FormatSize(qint64 bytes);
// «16.12.2026 11:03» in local time.
QString FormatDate(qint64 secondsSinceEpoch);
// «1 файл», «3 файла», «5 файлов», «21 файл»: the count with the word in its Russian form.
QString FilesCount(qint64 count);
// «0:07», «1:02:03».
QString FormatDuration(qint64 seconds);

// How far a copy has come, in thousandths (the bar), from the work it weighs.
int ProgressPermille(const CopyProgress &p);
// The audio of a converting copy, «звук 12:30 из 2:00:00»; empty when nothing converts.
QString AudioProgressText(const CopyProgress &p);
// The speed of the bytes written, «3 МБ/с», when they say anything (no converting going on,
// some time gone); empty otherwise.
QString SpeedText(const CopyProgress &p);
// «осталось 1:05», or empty while unknown.
QString RemainingText(const CopyProgress &p);

// «Недостаточно места в «/media/stick»: нужно 1,2 ГБ, свободно 800 МБ.»
QString LowSpaceText(const SpaceQuestion &question);
QString FatTooLargeText(const QList<QByteArray> &files);
// «FAT» or «exFAT»: the file system named as it is.
QString FileSystemName(FileSystemKind kind);
QString FatNamesText(const QList<QByteArray> &files, FileSystemKind kind = FileSystemKind::Fat);
// A line per file that was skipped or not copied; empty when there is none.
QStringList SummaryLines(const CopyReport &report);

// «Копировать: «/music/a.mp3» → «a.mp3»», «Переименовать: …», «Удалить: «b.mp3»»: an act of
// the plan, as a dry run shows it.
QString ActText(const FolderAct &act);

// One line of what a copy did. A file's line is its label and the file's name, kept apart so
// that thousands of them go to a console as the name's own bytes.
struct ReportLine {
    bool error = false;          // a failure or a missing file (the console's stderr)
    const char *label = nullptr; // UTF-8; with it, the line is the label and QuotedName(name)
    QByteArray name;
    QString text; // without a label: the whole line
    QString Text() const;
};

// Who reads the lines: the dialog after the window's copy lists only what went wrong, the
// error that stopped the copy first; the console has a line for every file and removal,
// then the cancel. Where the two word one event differently, each keeps its own words.
enum class ReportForm { Dialog, Console };

// What the console's last line counts.
struct ReportCounts {
    int copied = 0, identical = 0, skipped = 0, missing = 0, failed = 0, renamed = 0, removed = 0;
};

// `folder`: where the removals were, which their lines name. Counts into `counts` when given.
QList<ReportLine> ReportLines(const CopyReport &report, ReportForm form,
                              const QByteArray &folder = {}, ReportCounts *counts = nullptr);
// «Нет файла: «/music/a.mp3»»: an entry of the list that has no file.
ReportLine MissingLine(const QByteArray &location);
// «Скопировано: 3, уже были: 1, пропущено: 0, нет файла: 0, ошибок: 0», and for an update
// «, переименовано: 1, удалено: 2».
QString CountsLine(const ReportCounts &counts, bool update);
