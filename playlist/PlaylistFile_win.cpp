#include "playlist/PlaylistFile.h"

#include "core/Win32Error.h"
#include "core/WidePath.h"

#include <algorithm>
#include <cerrno>
#include <windows.h>

PlaylistFile::~PlaylistFile()
{
    if (handle_ != -1)
        CloseHandle(HANDLE(handle_));
}

PlaylistFile::Opened PlaylistFile::Open(const QByteArray &fileName, int &err)
{
    if (fileName.isEmpty() || fileName.contains('\0')) {
        err = fileName.isEmpty() ? ENOENT : EINVAL;
        return Opened::Failed;
    }
    const std::wstring path = WidePath(fileName);
    // Others may read and even replace the playlist while it is read, as on Linux. Backup
    // semantics let a folder open, so that it is named as a folder rather than "no access".
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        err = LastWin32Error();
        return Opened::Failed;
    }
    Opened opened = Opened::Yes;
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        opened = Opened::NotRegular; // a console, a pipe or a device such as CON or NUL
    } else if (!GetFileInformationByHandle(file, &info)) {
        err = LastWin32Error();
        opened = Opened::Failed;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        err = EISDIR;
        opened = Opened::Failed;
    } else if (!GetFileSizeEx(file, &size)) {
        err = LastWin32Error();
        opened = Opened::Failed;
    }
    if (opened != Opened::Yes) {
        CloseHandle(file);
        return opened;
    }
    handle_ = std::intptr_t(file);
    size_ = size.QuadPart;
    return opened;
}

qint64 PlaylistFile::Read(char *data, qint64 size, int &err)
{
    DWORD got = 0;
    const DWORD want = DWORD(std::min<qint64>(size, 1 << 30));
    if (!ReadFile(HANDLE(handle_), data, want, &got, nullptr)) {
        // The end of a pipe is no error; anything else is.
        if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        err = LastWin32Error();
        return -1;
    }
    return got;
}
