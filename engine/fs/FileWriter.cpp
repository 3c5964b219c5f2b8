// What the writer does alike on every system: its temporary names and the removal of those a
// killed run left, and the outcomes it reports. The system calls are in FileWriter_posix.cpp
// and FileWriter_win.cpp.
#include "engine/fs/FileWriter.h"

#include "engine/fs/FileSystem.h"
#include "engine/fs/FileSystemKind.h"
#include "engine/fs/SystemSide.h"

#include "core/DisplayText.h"
#include "core/ErrorText.h"

#include <cerrno>

QString WriteOutcome::Text() const
{
    if (!message.isEmpty())
        return message;
    return reason.isEmpty() ? FileErrorText(what, file, err) : FileErrorText(what, file, reason);
}

namespace fsside {

const QString kOpenText = QStringLiteral("Не удалось открыть файл");
const QString kReadText = QStringLiteral("Не удалось прочитать файл");
const QString kWriteText = QStringLiteral("Не удалось записать файл");
const QString kCreateText = QStringLiteral("Не удалось создать файл");

namespace {

const QByteArray kTempPrefix = ".listhauler-";
const QByteArray kTempSuffix = ".tmp";

} // namespace

QByteArray TempName(qint64 pid, int counter)
{
    return kTempPrefix + QByteArray::number(pid) + '-' + QByteArray::number(counter) + kTempSuffix;
}

qint64 TempOwner(const QByteArray &name)
{
    if (!name.startsWith(kTempPrefix) || !name.endsWith(kTempSuffix))
        return 0;
    const QList<QByteArray> parts =
        name.mid(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size())
            .split('-');
    if (parts.size() != 2)
        return 0;
    bool pidOk = false, counterOk = false;
    const qulonglong pid = parts[0].toULongLong(&pidOk);
    parts[1].toLong(&counterOk);
    // Process ids are 32 bits on both systems.
    return pidOk && counterOk && pid > 0 && pid <= 0xFFFFFFFFu ? qint64(pid) : 0;
}

WriteOutcome Fail(int err, const QString &what, const QByteArray &file)
{
    return {WriteOutcome::Failed, err, what, file, {}, {}};
}

WriteOutcome NotAFile(bool directory, const QByteArray &source)
{
    WriteOutcome notFile = Fail(directory ? EISDIR : EINVAL, kOpenText, source);
    if (!directory)
        notFile.reason = QStringLiteral("это не обычный файл");
    return notFile;
}

WriteOutcome ChangedWhileCopied(const QByteArray &source)
{
    WriteOutcome changed = Fail(0, kReadText, source);
    changed.message = QStringLiteral("Файл ") + QuotedName(source) +
                      QStringLiteral(" изменился во время копирования");
    return changed;
}

WriteOutcome NameTaken(const QByteArray &target)
{
    return {WriteOutcome::Exists, EEXIST, kCreateText, target, {}, {}};
}

} // namespace fsside

void Folder::RemoveStaleTemps(const QByteArray &tempFolder)
{
    using namespace fsside;
    int err = 0;
    const qint64 self = CurrentProcess();
    for (const QByteArray &name : Names(err)) {
        const qint64 temp = TempOwner(name);
        const qint64 owner = temp ? temp : PlaceholderOwner(name);
        // A live owner may be another copy into this folder right now: its file stays. A
        // placeholder's name holds only the low 28 bits of its process.
        if (owner == 0 || owner == (temp ? self : (self & 0xFFFFFFF)) || ProcessAlive(owner))
            continue;
        // A placeholder is empty: a file of that name with something in it is someone's.
        FileStat st;
        if (Stat(name, st) == 0 && st.regular && (temp || st.size == 0))
            Remove(name);
    }
    FileStat sub;
    if (tempFolder.isEmpty() || Stat(tempFolder, sub) != 0 || !sub.directory)
        return;
    if (const std::unique_ptr<Folder> inside = Open(Target(tempFolder), err))
        inside->RemoveStaleTemps();
    RemoveFolder(tempFolder); // stays while anything waits there
}
