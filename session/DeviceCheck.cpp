/*
 * Turns a device's limits and the facts of a planned copy into a verdict: changes and notes to
 * show, and at most one refusal. The first limit broken, checked in the order file system, files
 * per folder, folder count, gives that refusal. Limits that are none give an empty verdict.
 * Changes and notes are gathered even when the copy is refused.
 */
#include "session/DeviceCheck.h"

namespace {

// Each known file system name is tested against its flag, with a plain "FAT" tested against FAT32.
// Any other name counts as unreadable.
bool Reads(const DeviceLimits &limits, const QString &fileSystem)
{
    if (fileSystem == QLatin1String("FAT32"))
        return limits.fileSystems & Fat32;
    if (fileSystem == QLatin1String("exFAT"))
        return limits.fileSystems & ExFat;
    if (fileSystem == QLatin1String("NTFS"))
        return limits.fileSystems & Ntfs;
    if (fileSystem == QLatin1String("FAT"))
        return limits.fileSystems & Fat32; // a FAT of unknown width: taken for the usual one
    return false;
}

// For example, FAT32 and NTFS allowed give "FAT32, NTFS", always in that fixed order.
QString Readable(const DeviceLimits &limits)
{
    QStringList names;
    if (limits.fileSystems & Fat32)
        names << QStringLiteral("FAT32");
    if (limits.fileSystems & ExFat)
        names << QStringLiteral("exFAT");
    if (limits.fileSystems & Ntfs)
        names << QStringLiteral("NTFS");
    return names.join(QStringLiteral(", "));
}

} // namespace

DeviceVerdict CheckDevice(const DeviceLimits &limits, const DeviceCopyFacts &facts)
{
    DeviceVerdict v;
    if (limits.IsNone())
        return v;
    const VolumeFacts &volume = facts.volume;
    // Only a known volume under limits that name file systems can be refused here. The text
    // suggests FAT32 whenever it is allowed, otherwise every allowed name.
    if (volume.known && limits.fileSystems != AnyFileSystem && !Reads(limits, volume.fileSystem))
        v.refusal =
            QStringLiteral("Устройство читает только %1, а папка лежит на %2. "
                           "Отформатируйте флешку в %3 или выберите другую папку.")
                .arg(Readable(limits), volume.fileSystem,
                     limits.fileSystems & Fat32 ? QStringLiteral("FAT32") : Readable(limits));
    // Only a note, never a refusal, for any partition after the first.
    if (volume.partition > 1)
        v.notes << QStringLiteral("Папка лежит на разделе %1 своего диска; многие магнитолы "
                                  "читают только первый раздел.")
                       .arg(volume.partition);
    const qsizetype inFolder = facts.files + facts.othersInFolder;
    // Checked only while the copy makes no folders. With a limit of 255, 250 copy files and 10
    // others give 260 and a refusal.
    if (v.refusal.isEmpty() && limits.filesPerFolder > 0 && facts.foldersMade == 0 &&
        inFolder > limits.filesPerFolder)
        v.refusal = QStringLiteral("В папке будет %1 файлов (с записью программы о папке, "
                                   "чужих из них %2), а устройство читает в папке не более %3.")
                        .arg(inFolder)
                        .arg(facts.othersInFolder)
                        .arg(limits.filesPerFolder);
    // Folders already on the stick plus those the copy makes. The count on the stick is 0 unless
    // the volume was walked.
    const qint64 folders = facts.onVolume.folders + facts.foldersMade;
    if (v.refusal.isEmpty() && limits.folders > 0 && folders > limits.folders)
        v.refusal = QStringLiteral("На устройстве будет %1 папок (уже есть %2), а оно читает "
                                   "не более %3.")
                        .arg(folders)
                        .arg(facts.onVolume.folders)
                        .arg(limits.folders);
    if (facts.foldersMade > 0)
        v.changes << QStringLiteral("файлы разложены по %1 папкам (01, 02, …) по %2 в каждой")
                         .arg(facts.foldersMade)
                         .arg(limits.filesPerFolder);
    if (facts.namesChanged > 0)
        v.changes << QStringLiteral("имена %1 файлов укорочены или записаны допустимыми буквами")
                         .arg(facts.namesChanged);
    if (facts.playlistParts > 1)
        v.changes << QStringLiteral("список воспроизведения разделён на %1 части")
                         .arg(facts.playlistParts);
    return v;
}
