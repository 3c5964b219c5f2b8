/*
 * Implements the same test helpers with the Win32 wide-character API. Each byte path goes through
 * WidePath, so a path reaches the file the program itself would open. Helpers for things Windows
 * lacks (symbolic links without a privilege, FIFOs, mode bits, tmpfs, file size limits) make
 * nothing; they return a reason for QSKIP or a neutral value such as false, -1 or an empty list.
 * File times are converted between FILETIME's 100 ns ticks and the Unix seconds and nanoseconds
 * the tests use.
 */
#include "tests/TestSystem.h"

#include "core/WidePath.h"

#include <cerrno>
#include <windows.h>

QString BuiltProgram(const QString &relative)
{
    // On Windows the built program carries ".exe", so "/cli/listhauler-cli" becomes
    // "<build>/cli/listhauler-cli.exe".
    return qEnvironmentVariable("LISTHAULER_BUILD_DIR") + relative + QStringLiteral(".exe");
}

bool WriteFile(const QByteArray &path, const QByteArray &content, qint64 mtime)
{
    // CREATE_ALWAYS makes the file or cuts an existing one to nothing. FILE_SHARE_READ lets others
    // read it while it is open, but not write to it or delete it.
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Empty content skips the write call altogether. Otherwise the whole size must be reported as
    // written.
    const bool ok = content.isEmpty() ||
                    (WriteFile(file, content.constData(), DWORD(content.size()), &written, nullptr) &&
                     written == DWORD(content.size()));
    // The handle is closed before the times are set, because SetFileTimes opens the file anew; an
    // `mtime` of 0 leaves the time the write set.
    return CloseHandle(file) && ok && (!mtime || SetFileTimes(path, mtime));
}

QByteArray ReadBytesFile(const QByteArray &path)
{
    // Every share mode is granted, so a file another handle holds open for writing or deleting can
    // still be read.
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    QByteArray content;
    char buffer[4096];
    DWORD n = 0;
    // ReadFile succeeds with n == 0 at end of file, which ends the loop; a failed read ends it
    // too, keeping what was read.
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
        content.append(buffer, n);
    CloseHandle(file);
    return content;
}

bool RemoveBytesFile(const QByteArray &path)
{
    return DeleteFileW(WidePath(path).c_str());
}

bool MakeBytesFolder(const QByteArray &path)
{
    return CreateDirectoryW(WidePath(path).c_str(), nullptr);
}

bool RemoveBytesFolder(const QByteArray &path)
{
    return RemoveDirectoryW(WidePath(path).c_str());
}

bool SetFileTimes(const QByteArray &path, qint64 sec, qint64 nsec)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open folders as well, so folder times can be set
    // too.
    const HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // FILETIME counts 100 ns ticks since 1601; the constant is 1970 in those ticks. For example
    // sec = 1 and nsec = 250 give 10000000 + 2 ticks past the 1970 mark, with the last 50 ns
    // dropped.
    const qint64 ticks = sec * 10000000 + nsec / 100 + 116444736000000000LL;
    FILETIME time;
    time.dwLowDateTime = DWORD(ticks & 0xFFFFFFFF);
    time.dwHighDateTime = DWORD(quint64(ticks) >> 32);
    // The creation time is passed as null and stays unchanged; access and write times get the same
    // value.
    const bool ok = SetFileTime(file, nullptr, &time, &time);
    return CloseHandle(file) && ok;
}

quint64 FileIdentity(const QByteArray &path)
{
    const HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    // The high and low halves of the file index make one 64-bit value; on failure 0 is returned,
    // as on POSIX.
    return ok ? quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow : 0;
}

qint64 ModificationNs(const QByteArray &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data))
        return 0;
    const qint64 ticks = qint64(data.ftLastWriteTime.dwHighDateTime) << 32 |
                         data.ftLastWriteTime.dwLowDateTime;
    // The reverse of SetFileTimes: 15000000 ticks past the 1970 mark give 1500000000 ns, and the
    // result always ends in two zero digits.
    return (ticks - 116444736000000000LL) * 100;
}

QString MakeHardLink(const QByteArray &existing, const QByteArray &link)
{
    // CreateHardLinkW takes the new name first and the existing file second, the reverse of POSIX
    // link().
    return CreateHardLinkW(WidePath(link).c_str(), WidePath(existing).c_str(), nullptr)
               ? QString()
               : QStringLiteral("CreateHardLinkW failed: Win32 error %1").arg(GetLastError());
}

// No file's mode keeps an administrator out on Windows in the way these tests need; a test
// that wants an unreadable file skips.
bool IsSuperUser()
{
    return false;
}

QString MakeSymlink(const QByteArray &, const QByteArray &)
{
    // This message, like the ones below, is the reason a test passes to QSKIP.
    return QStringLiteral("symbolic links need a privilege on Windows that tests do not have");
}

QString MakeFifo(const QByteArray &)
{
    return QStringLiteral("Windows has no FIFO in the file system");
}

QString MakeUnreadable(const QByteArray &)
{
    return QStringLiteral("POSIX permissions: Windows keeps access in ACLs, not mode bits");
}

// A folder's read-only attribute does not keep files out of it on Windows; the read-only case
// of Windows is a read-only file (tests/windows).
QString MakeFolderReadOnly(const QByteArray &)
{
    return QStringLiteral("a read-only folder is a POSIX mode; Windows has read-only files");
}

QString MountSmallFileSystem(const QByteArray &, const QByteArray &, bool)
{
    return QStringLiteral("mounting a small file system (tmpfs) is Linux's");
}

// Nothing is mounted on this side, so there is nothing to take away.
void Unmount(const QByteArray &) {}

bool IsMountPoint(const QByteArray &)
{
    // Always false here, since MountSmallFileSystem never mounts anything.
    return false;
}

qint64 FreeBytes(const QByteArray &dir)
{
    ULARGE_INTEGER free;
    // The first out value counts only the bytes open to the calling user, the nearest match to
    // POSIX f_bavail.
    return GetDiskFreeSpaceExW(WidePath(dir).c_str(), &free, nullptr, nullptr) ? qint64(free.QuadPart)
                                                                               : -1;
}

void KillAtOnce(qint64 pid)
{
    // When the process is gone, or the right to end it is refused, OpenProcess gives null and
    // nothing is done.
    if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
        // TerminateProcess ends the process at once, with no cleanup inside it.
        TerminateProcess(process, 9);
        CloseHandle(process);
    }
}

// Windows has no limit on the size of the files one process writes.
int RunWithFileSizeLimit(qint64, const std::function<int()> &)
{
    return -1;
}

bool TruncateFile(const QByteArray &path, qint64 size)
{
    // All share modes are granted, so the file can be cut even while another handle has it open.
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER at;
    at.QuadPart = size;
    // The file pointer is moved to `size`, and SetEndOfFile cuts or grows the file there.
    const bool ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    return CloseHandle(file) && ok;
}

bool RenameOver(const QByteArray &from, const QByteArray &to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move would fail whenever `to` exists.
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool RenameWhileOpenAllowed()
{
    // Tests that rename over a file another program holds open check this first.
    return false;
}

QByteArray ErrnoName(int err)
{
    // No symbolic names here, so rows are named by number: "errno 2".
    return "errno " + QByteArray::number(err);
}

int UnwordedErrno()
{
    return ESPIPE;
}

QList<int> SystemOnlyErrnos()
{
    // Empty: no errno values on this side are worded only here.
    return {};
}
