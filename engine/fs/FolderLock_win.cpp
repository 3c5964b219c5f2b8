// The folder's lock on Windows: a folder cannot be locked itself, so a hidden lock file in it
// is, with LockFileEx. The file is opened delete-on-close by every run: it is there only while
// some run has it open, and the system closes the handles of a killed run, so its lock and its
// file go with it. No run ever deletes it by name, so no run can hold a lock on a file that
// another has already unlinked.
#include "engine/fs/FolderLock.h"

#include "core/WidePath.h"
#include "core/Win32Error.h"

#include <cerrno>
#include <windows.h>

namespace {

std::wstring LockPath(const QByteArray &folder)
{
    QByteArray path = folder;
    if (!path.endsWith('/') && !path.endsWith('\\'))
        path += '/';
    path += FolderLock::kFileName;
    return WidePath(path);
}

} // namespace

std::unique_ptr<FolderLock> FolderLock::TryTake(const QByteArray &folder, int &err)
{
    const std::wstring path = LockPath(folder);
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A lock file that its last holder has just closed is deleted once every handle is
        // gone; until then it cannot be opened. That is a run still ending, as is a moment's
        // look at the file by another program (an indexer) that does not share its deletion.
        const bool pending = code == ERROR_SHARING_VIOLATION ||
                             (code == ERROR_ACCESS_DENIED &&
                              GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES);
        err = pending ? EBUSY : ErrorFromWin32(code);
        return nullptr;
    }
    OVERLAPPED at{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        err =
            code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EBUSY : ErrorFromWin32(code);
        return nullptr;
    }
    err = 0;
    return std::unique_ptr<FolderLock>(new FolderLock(reinterpret_cast<intptr_t>(file)));
}

FolderLock::~FolderLock()
{
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED at{};
    UnlockFileEx(file, 0, 1, 0, &at);
    CloseHandle(file);
}

bool IsFolderLockName(const QByteArray &name)
{
    return name.compare(FolderLock::kFileName, Qt::CaseInsensitive) == 0;
}
