/*
 * Windows counterparts of the POSIX wrappers, working through the C runtime's descriptors. Paths
 * are widened before opening, and files are opened binary, not inherited and shared with other
 * readers and writers. A failed read-open of a folder is retried as a folder handle so the caller
 * can reject it by its state, as on Linux. StateOf reads the handle's information, with times in
 * 100-nanosecond ticks. Reads and writes are not retried.
 */
#include "media/FileIo.h"

#include "core/DisplayText.h"
#include "core/WidePath.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace media::detail {

namespace {

// Binary, not inherited by the programs the conversion never starts; others may read the
// source meanwhile, as on Linux.
int Open(const QByteArray &path, int flags)
{
    // The permission mode matters only when _O_CREAT is among the flags; _SH_DENYNO lets other
    // processes read and write the file while it is open.
    return ::_wsopen(WidePath(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                     _S_IREAD | _S_IWRITE);
}

qint64 Ticks(const FILETIME &t)
{
    // Joins the two 32-bit halves, e.g. high 1 and low 5 give 4294967301 ticks of 100 ns; state is
    // only ever compared with state taken on the same platform.
    return qint64(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

} // namespace

int OpenForReading(const QByteArray &path)
{
    const int fd = Open(path, _O_RDONLY);
    // Only EACCES can mean a folder; every other outcome is returned as it is.
    if (fd >= 0 || errno != EACCES)
        return fd;
    // The C runtime opens no folder («нет доступа»); the folder itself, opened as Windows
    // opens folders, is then told apart by its state, as on Linux.
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Not a folder, or its attributes unreadable: the original failure stands.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fd;
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory; only attribute reading
    // is asked for.
    const HANDLE folder = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return fd;
    // On success the descriptor owns the handle, so CloseFile on it closes the handle too.
    const int folderFd = ::_open_osfhandle(reinterpret_cast<intptr_t>(folder), _O_RDONLY);
    if (folderFd < 0) {
        // The handle was not adopted, so it is closed here, and errno is reset so the caller
        // reports the same reason as the first open.
        CloseHandle(folder);
        errno = EACCES;
    }
    return folderFd;
}

int OpenForWriting(const QByteArray &path)
{
    return Open(path, _O_WRONLY | _O_CREAT | _O_TRUNC);
}

int OpenForAppending(const QByteArray &path)
{
    return Open(path, _O_WRONLY | _O_APPEND);
}

bool StateOf(int fd, FileState *state)
{
    // _get_osfhandle yields INVALID_HANDLE_VALUE for a descriptor that is not open.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        errno = EBADF;
        return false;
    }
    FILE_BASIC_INFO basic{};
    // If this query fails, `changed` keeps the value it had before the call.
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        state->changed = basic.ChangeTime.QuadPart;
    // A disk object that is not a directory counts as regular, so a folder opened above reads as
    // not regular.
    state->regular = GetFileType(handle) == FILE_TYPE_DISK &&
                     !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    state->size = qint64(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    state->links = info.nNumberOfLinks;
    state->modified = Ticks(info.ftLastWriteTime);
    return true;
}

qint64 ReadFrom(int fd, void *buffer, int size)
{
    // Unlike the POSIX version, there is no retry loop; the size is passed as unsigned.
    return ::_read(fd, buffer, unsigned(size));
}

qint64 WriteTo(int fd, const void *buffer, int size)
{
    return ::_write(fd, buffer, unsigned(size));
}

qint64 SeekIn(int fd, qint64 offset, int whence)
{
    // The 64-bit seek keeps offsets past 2 GiB correct.
    return ::_lseeki64(fd, offset, whence);
}

bool CloseFile(int fd)
{
    return ::_close(fd) == 0;
}

} // namespace media::detail

namespace media {

QString QtFileName(const QByteArray &path)
{
    return DecodeForDisplay(path);
}

QByteArray PathOfQtFileName(const QString &name)
{
    return QtPathBytes(name);
}

} // namespace media
