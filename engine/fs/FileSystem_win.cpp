// The file-system seam on Windows: the wide-character Win32 calls on paths joined to the
// destination folder, which stays open (so that its removal or the loss of its volume shows),
// and the kind of file system from GetVolumeInformation.
#include "engine/fs/FileSystem.h"

#include "engine/fs/FolderLock.h"
#include "engine/fs/SystemSide.h"
#include "engine/fs/Win32Files.h"

#include "core/DisplayText.h"
#include "core/WidePath.h"
#include "core/Win32Error.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cwctype>

using namespace win32files;

namespace {

constexpr qint64 kEpochDifference = 116444736000000000LL; // 1601-01-01 to 1970-01-01, 100 ns

// Takes the stem by value so it can trim trailing spaces and upper-case it in place. So «Com3 »
// becomes «COM3» and matches, while «COM0» fails the digit test and «COM10» fails the size test.
bool IsDeviceStem(std::wstring stem)
{
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (wchar_t &c : stem)
        c = wchar_t(std::towupper(c));
    if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL")
        return true;
    return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

// The lost-volume errors that Win32 has no errno counterpart for.
bool IsLostWin32Code(unsigned long code)
{
    // Consulted only for errors that carry a Win32 code (see IsLostVolumeError); every code not
    // listed here counts as an ordinary failure.
    switch (code) {
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_MEDIA_CHANGED:
    case ERROR_WRONG_DISK:
    case ERROR_FILE_INVALID:
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_REM_NOT_LIST:
    case ERROR_VC_DISCONNECTED:
    case ERROR_SEM_TIMEOUT:
    case ERROR_NET_WRITE_FAULT:
    case ERROR_GEN_FAILURE: return true;
    default: return false;
    }
}

// The root is a prefix of the path plus at most a trailing backslash, so path size plus two leaves
// room for that backslash and the terminator. On failure the path itself is returned, so callers
// still ask about the folder.
std::wstring VolumeRoot(const std::wstring &path)
{
    std::wstring root(path.size() + 2, L'\0');
    if (!GetVolumePathNameW(path.c_str(), root.data(), DWORD(root.size())))
        return path;
    // Cuts the string at the first terminator, dropping the unused tail of the buffer.
    root.resize(wcslen(root.c_str()));
    return root;
}

// Compares the name exactly as written. Anything other than the listed FAT names or exFAT, NTFS
// and network names included, is Ordinary.
FileSystemKind KindOfName(const wchar_t *name)
{
    const std::wstring fs(name);
    if (fs == L"FAT" || fs == L"FAT12" || fs == L"FAT16" || fs == L"FAT32" || fs == L"vfat")
        return FileSystemKind::Fat;
    if (fs == L"exFAT")
        return FileSystemKind::ExFat;
    return FileSystemKind::Ordinary;
}

int Last()
{
    return LastWin32Error();
}

// Zero on success; otherwise the error of the call that just failed, so it must come straight
// after that call.
int Result(BOOL ok)
{
    return ok ? 0 : Last();
}

// Decodes the bytes and lowers the case of the text, so «A.MP3» and «a.mp3» give the same value.
QString Folded(const QByteArray &bytes)
{
    return DecodeForDisplay(bytes).toLower();
}

} // namespace

// NTFS, FAT and exFAT alike: Windows compares names without their case.
QByteArray NameKey(const QByteArray &name, FileSystemKind)
{
    // The kind is ignored; every volume gets the same key.
    return Folded(name).toUtf8();
}

bool NamesInUtf16(FileSystemKind)
{
    return true;
}

bool WindowsNameRules(FileSystemKind)
{
    return true;
}

// Folds the case and turns backslashes into slashes, so «D:\Music\A» and «d:/music/a» give one
// key.
QByteArray PathKey(const QByteArray &path)
{
    return Folded(path).replace(QLatin1Char('\\'), QLatin1Char('/')).toUtf8();
}

QByteArray FolderPath(const QByteArray &path)
{
    if (path.isEmpty() || path.contains('\0') || path.startsWith("\\\\?\\"))
        return path;
    // «D:» alone is the current folder of drive D (its root in a new console), not «D:\»:
    // the system says which, once, so that every name joined to it later is right.
    const std::wstring wide = DecodeForDisplay(path).toStdWString();
    // Leaves MAX_PATH characters beyond the input for the current folder that GetFullPathNameW may
    // put in front of it.
    std::wstring full(wide.size() + MAX_PATH, L'\0');
    const DWORD n = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
    // A result of zero means failure, and one not below the buffer size means the buffer was too
    // small. Either way the given path is kept, as UTF-8.
    QByteArray carried = n > 0 && n < full.size() ? PathBytes(full.data(), qsizetype(n))
                                                  : DecodeForDisplay(path).toUtf8();
    carried.replace('\\', '/');
    // A root keeps its slash («D:/», «//server/share/»); any other folder loses a trailing one.
    while (carried.size() > 3 && carried.endsWith('/'))
        carried.chop(1);
    return carried;
}

namespace win32files {

// A name with slashes is checked part by part, so «a/b» passes only if «a» and «b» both do. «a/»
// fails on its empty last part.
int CheckName(const QByteArray &name)
{
    if (name.isEmpty() || name.contains('\0'))
        return EINVAL;
    if (name.contains('/')) {
        for (const QByteArray &part : name.split('/')) {
            if (const int err = CheckName(part))
                return err;
        }
        return 0;
    }
    const std::wstring wide = QString::fromUtf8(name).toStdWString();
    // Counts UTF-16 units, the limit a single name has on these volumes.
    if (wide.size() > 255)
        return ENAMETOOLONG;
    for (wchar_t c : wide) {
        if (c < 0x20 || wcschr(L"<>:\"/\\|?*", c) != nullptr)
            return EINVAL;
    }
    if (wide.back() == L'.' || wide.back() == L' ')
        return EINVAL;
    // Only the part before the first dot is a device stem, so «nul.txt» is refused and «x.con» is
    // not.
    return IsDeviceStem(wide.substr(0, wide.find(L'.'))) ? EINVAL : 0;
}

std::wstring WideTarget(const Folder &folder, const QByteArray &name)
{
    return WidePath(folder.Target(name));
}

// FILETIME counts 100 ns ticks. Subtracting the epoch difference gives ticks since 1970, and the
// division rounds toward minus infinity so that nsec stays in 0..999999999. For ticks = −5: sec =
// −1 and nsec = 999999500.
void FromFileTime(const FILETIME &time, qint64 &sec, qint64 &nsec)
{
    const qint64 ticks = (qint64(time.dwHighDateTime) << 32 | time.dwLowDateTime) - kEpochDifference;
    sec = ticks >= 0 ? ticks / 10000000 : -((-ticks + 9999999) / 10000000);
    nsec = (ticks - sec * 10000000) * 100;
}

FILETIME ToFileTime(qint64 sec, qint64 nsec)
{
    // Nanoseconds below 100 are dropped, so 999 ns becomes 9 ticks; a round trip through
    // FromFileTime gives 900.
    const qint64 ticks = sec * 10000000 + nsec / 100 + kEpochDifference;
    FILETIME time;
    time.dwLowDateTime = DWORD(ticks & 0xFFFFFFFF);
    time.dwHighDateTime = DWORD(quint64(ticks) >> 32);
    return time;
}

// Opens for attributes alone and with every share mode, so it blocks no one. Backup semantics lets
// a folder open. Without `follow`, a reparse point is opened as itself, not its target.
HANDLE OpenForStat(const std::wstring &path, bool follow)
{
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                       nullptr);
}

int StatHandle(HANDLE file, FileStat &st)
{
    st = {};
    // A console, pipe or other non-disk handle is reported as existing with every kind flag false.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        st.ok = true; // a device: neither a file nor a folder
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return Last();
    st.ok = true;
    st.directory = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    // Any reparse point, whatever its kind, is reported as a symbolic link and so is never
    // regular.
    st.symlink = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    st.regular = !st.directory && !st.symlink && !(info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    st.size = qint64(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    FromFileTime(info.ftLastWriteTime, st.mtimeSec, st.mtimeNsec);
    // The change time moves with a rename or a new link, as a POSIX ctime does; where the
    // system does not give it, the last write stands in.
    FILE_BASIC_INFO basic;
    // ChangeTime is the same 100 ns count as a FILETIME, so it is split into halves to reuse
    // FromFileTime.
    if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        FILETIME change;
        change.dwLowDateTime = DWORD(basic.ChangeTime.QuadPart & 0xFFFFFFFF);
        change.dwHighDateTime = DWORD(quint64(basic.ChangeTime.QuadPart) >> 32);
        FromFileTime(change, st.ctimeSec, st.ctimeNsec);
    } else {
        st.ctimeSec = st.mtimeSec;
        st.ctimeNsec = st.mtimeNsec;
    }
    // The volume serial number and the file index act as device and inode, so two names of one
    // file compare equal.
    st.device = info.dwVolumeSerialNumber;
    st.inode = quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    // Only the read-only attribute reaches the mode: 0444 with it and 0644 without; no execute
    // bits.
    st.mode = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0644;
    return 0;
}

// Can be called more than once. The handle is marked invalid even when CloseHandle fails, so it is
// never closed twice.
int OwnedHandle::Close()
{
    if (!Valid())
        return 0;
    const int err = Result(CloseHandle(h_));
    h_ = INVALID_HANDLE_VALUE;
    return err;
}

} // namespace win32files

int StatPath(const QByteArray &path, FileStat &st)
{
    st = {};
    if (path.isEmpty() || path.contains('\0'))
        return path.isEmpty() ? ENOENT : EINVAL;
    // The last component follows the last slash or backslash. With neither, cut is −1 and the
    // whole path is taken, so «C:\m\nul.mp3» gives ENOENT.
    const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const QByteArray last = path.mid(cut + 1);
    const std::wstring wideLast = QString::fromUtf8(last).toStdWString();
    // CON, NUL … name a device in every folder; opening one would open the console.
    if (IsDeviceStem(wideLast.substr(0, wideLast.find(L'.'))))
        return ENOENT;
    const OwnedHandle file(OpenForStat(WidePath(path), true));
    if (!file.Valid())
        return Last();
    return StatHandle(file.Get(), st);
}

bool IsLostVolumeError(int err)
{
    // An error holding a Win32 code is judged by that code alone; any other error is judged by the
    // errno list below.
    if (const unsigned long code = Win32CodeOf(err))
        return IsLostWin32Code(code);
    return err == ENOTCONN || err == ECONNABORTED || err == ECONNRESET || err == ENODEV ||
           err == ENXIO || err == ETIMEDOUT || err == ENETUNREACH || err == EHOSTUNREACH;
}

bool IsInUseError(int err)
{
    const unsigned long code = Win32CodeOf(err);
    // True when another process has the file open without sharing, or holds a lock on the range.
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

int CheckVolume(const QByteArray &folder)
{
    // Asked of the device or the server each time, not answered from a cache.
    ULARGE_INTEGER available;
    // A failure that is not a lost-volume error, such as denied access, gives 0: only loss is
    // reported here.
    if (!GetDiskFreeSpaceExW(WidePath(folder).c_str(), &available, nullptr, nullptr)) {
        const int err = Last();
        if (IsLostVolumeError(err))
            return err;
    }
    return 0;
}

std::unique_ptr<Folder> Folder::Open(const QByteArray &given, int &err)
{
    err = 0;
    // Normalized first, so path_ holds the absolute form that every later name is joined to.
    const QByteArray path = FolderPath(given);
    if (path.isEmpty() || path.contains('\0')) {
        err = path.isEmpty() ? ENOENT : EINVAL;
        return nullptr;
    }
    // Open for as long as the operation lasts; others may still rename and remove in it.
    const HANDLE dir = CreateFileW(WidePath(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        err = Last();
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    // Backup semantics also opens a plain file. A path that is not a folder, or whose information
    // cannot be read, gives ENOTDIR and its handle is closed.
    if (!GetFileInformationByHandle(dir, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        err = ENOTDIR;
        CloseHandle(dir);
        return nullptr;
    }
    // The Folder takes over the handle; its destructor closes it.
    return std::unique_ptr<Folder>(new Folder(path, intptr_t(dir)));
}

Folder::~Folder()
{
    CloseHandle(HANDLE(handle_));
}

FileSystemKind Folder::Kind() const
{
    // kind_ below zero means the volume has not been asked yet. Every answer is cached, including
    // the Ordinary fallback when both queries fail, so neither query runs twice.
    if (kind_ >= 0)
        return FileSystemKind(kind_);
    wchar_t fsName[MAX_PATH + 1] = {};
    if (GetVolumeInformationByHandleW(HANDLE(handle_), nullptr, 0, nullptr, nullptr, nullptr,
                                      fsName, MAX_PATH + 1) ||
        GetVolumeInformationW(VolumeRoot(WidePath(path_)).c_str(), nullptr, 0, nullptr, nullptr,
                              nullptr, fsName, MAX_PATH + 1))
        kind_ = int(KindOfName(fsName));
    else
        kind_ = int(FileSystemKind::Ordinary);
    return FileSystemKind(kind_);
}

int Folder::Stat(const QByteArray &name, FileStat &st) const
{
    st = {};
    if (const int err = CheckName(name))
        return err == EINVAL ? ENOENT : err; // no file can have such a name
    // Does not follow links: a link in the folder is reported as itself.
    const OwnedHandle file(OpenForStat(WideTarget(*this, name), false));
    if (!file.Valid())
        return Last();
    return StatHandle(file.Get(), st);
}

int Folder::FreeSpace(qint64 &available, qint64 &block) const
{
    const std::wstring path = WidePath(path_);
    ULARGE_INTEGER free;
    // `available` is the space free to this caller, which honours disk quotas.
    if (!GetDiskFreeSpaceExW(path.c_str(), &free, nullptr, nullptr))
        return Last();
    available = qint64(free.QuadPart);
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    // The block is the cluster size, e.g. 8 sectors of 512 bytes give 4096. If this query fails,
    // `block` keeps what the caller passed, and only a value of zero or less is replaced.
    if (GetDiskFreeSpaceW(VolumeRoot(path).c_str(), &sectorsPerCluster, &bytesPerSector,
                          &freeClusters, &clusters))
        block = qint64(sectorsPerCluster) * bytesPerSector;
    if (block <= 0)
        block = 4096; // a share that does not say: the common cluster
    return 0;
}

int Folder::Read(const QByteArray &name, qint64 limit, QByteArray &content) const
{
    content.clear();
    if (const int err = CheckName(name))
        return err == EINVAL ? ENOENT : err;
    // Opens a reparse point itself, so a link in the folder is read as the link. The size from
    // StatHandle bounds what ReadWhole reads.
    const OwnedHandle file(CreateFileW(WideTarget(*this, name).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid())
        return Last();
    FileStat st;
    if (const int err = StatHandle(file.Get(), st))
        return err;
    return fsside::ReadWhole(
        st, limit,
        [&file](char *data, qint64 size, int &err) -> qint64 {
            DWORD n = 0;
            // Each call reads at most 1 GiB, since ReadFile takes a DWORD count. A return of 0
            // marks the end of the file.
            if (!ReadFile(file.Get(), data, DWORD(std::min<qint64>(size, 1 << 30)), &n, nullptr)) {
                err = Last();
                return -1;
            }
            return n;
        },
        content);
}

int Folder::Rename(const QByteArray &from, const QByteArray &to, bool replace)
{
    // Only the new name is checked; the old one is whatever already exists there.
    if (const int err = CheckName(to))
        return err;
    const std::wstring source = WideTarget(*this, from);
    const std::wstring target = WideTarget(*this, to);
    // Write-through makes the call return only once the move is flushed to the disk. Without
    // replace, an existing target fails the call.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(source.c_str(), target.c_str(), flags))
        return 0;
    const DWORD code = GetLastError();
    // Both codes for an existing target become EEXIST, whatever ErrorFromWin32 would make of them.
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? EEXIST
                                                                    : ErrorFromWin32(code);
}

int Folder::Remove(const QByteArray &name)
{
    if (const int err = CheckName(name))
        return err == EINVAL ? ENOENT : err;
    return Result(DeleteFileW(WideTarget(*this, name).c_str()));
}

int Folder::Truncate(const QByteArray &name, qint64 size)
{
    const OwnedHandle file(CreateFileW(WideTarget(*this, name).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr));
    if (!file.Valid())
        return Last();
    LARGE_INTEGER at;
    at.QuadPart = size;
    // Moving the file pointer to `size` and ending the file there cuts a longer file or extends a
    // shorter one.
    if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN))
        return Last();
    return Result(SetEndOfFile(file.Get()));
}

int Folder::SetModified(const QByteArray &name, qint64 sec, qint64 nsec)
{
    const OwnedHandle file(CreateFileW(WideTarget(*this, name).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid())
        return Last();
    const FILETIME time = ToFileTime(sec, nsec);
    // Only the last-write time changes; the creation and access times are passed as null and stay
    // as they were.
    return Result(SetFileTime(file.Get(), nullptr, nullptr, &time));
}

int Folder::SetHidden(const QByteArray &name, bool hidden)
{
    const std::wstring path = WideTarget(*this, name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Last();
    const DWORD wanted =
        hidden ? attributes | FILE_ATTRIBUTE_HIDDEN : attributes & ~FILE_ATTRIBUTE_HIDDEN;
    // A file already in the wanted state is not written.
    if (wanted == attributes)
        return 0;
    // An attribute set of zero is passed as FILE_ATTRIBUTE_NORMAL, the value that stands for no
    // attributes.
    return Result(SetFileAttributesW(path.c_str(), wanted ? wanted : FILE_ATTRIBUTE_NORMAL));
}

int Folder::Sync()
{
    // Every file the writer made was flushed before it got its name (FileWriter_win.cpp); the
    // folder's own entries are flushed with it where the system lets a program do that.
    FlushFileBuffers(HANDLE(handle_));
    // The flush result is not checked; what Sync reports is Lost's verdict.
    return Lost();
}

int Folder::Lost() const
{
    // Three checks in order: the volume through a fresh free-space query, the open handle, and the
    // folder's path. Only lost-volume errors, or the folder's absence, are reported.
    if (const int err = CheckVolume(path_))
        return err;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(HANDLE(handle_), &info)) {
        const int err = Last();
        if (IsLostVolumeError(err))
            return err;
    }
    // The folder itself was removed (its handle stays valid, its path does not).
    if (GetFileAttributesW(WidePath(path_).c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return ENOENT;
        if (IsLostVolumeError(ErrorFromWin32(code)))
            return ErrorFromWin32(code);
    }
    return 0;
}

QList<QByteArray> Folder::Names(int &err) const
{
    QList<QByteArray> names;
    err = 0;
    WIN32_FIND_DATAW found;
    // Basic info skips the short 8.3 names. The pattern «*» joined to the folder lists every
    // entry.
    const HANDLE find = FindFirstFileExW(WideTarget(*this, "*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // An empty listing is no error; the names stay empty.
        err = GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : Last();
        return names;
    }
    do {
        const std::wstring name(found.cFileName);
        // The folder's lock file is the program's while it runs, never one of the folder's.
        if (name != L"." && name != L".." && !IsFolderLockName(PathBytes(name)))
            names.append(PathBytes(name));
    } while (FindNextFileW(find, &found));
    // The loop stops at any FindNextFileW failure; only ERROR_NO_MORE_FILES is the normal end. On
    // any other failure, the names gathered so far come back with err set.
    if (GetLastError() != ERROR_NO_MORE_FILES)
        err = Last();
    FindClose(find);
    return names;
}

int Folder::MakeFolder(const QByteArray &name)
{
    // Unlike Stat, Read and Remove, an invalid name is reported as it is, not as ENOENT.
    if (const int err = CheckName(name))
        return err;
    return Result(CreateDirectoryW(WideTarget(*this, name).c_str(), nullptr));
}

int Folder::RemoveFolder(const QByteArray &name)
{
    // RemoveDirectoryW fails on a folder that is not empty, so RemoveStaleTemps leaves the
    // temporary sub-folder while anything remains in it.
    return Result(RemoveDirectoryW(WideTarget(*this, name).c_str()));
}
