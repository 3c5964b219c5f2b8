#pragma once
// The Russian wording of sizes, dates and the copy's notices, shared by the dialogs and the
// console, so both say the same thing the same way.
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
