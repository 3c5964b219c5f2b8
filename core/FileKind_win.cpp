#include "core/FileKind.h"

#include "core/WidePath.h"

#include <windows.h>

namespace {

// CON, PRN, AUX, NUL, COM1…COM9, LPT1…LPT9, with any extension: devices in every folder.
bool IsDeviceName(const std::wstring &path)
{
    const size_t cut = path.find_last_of(L"\\/:");
    std::wstring name = path.substr(cut == std::wstring::npos ? 0 : cut + 1);
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ')
        name.pop_back();
    if (name.size() != 3 && name.size() != 4)
        return false;
    for (wchar_t &c : name)
        c = wchar_t(towupper(c));
    if (name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL")
        return true;
    return name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT")) &&
           name[3] >= L'1' && name[3] <= L'9';
}

} // namespace

// The identity needs a handle of the file, which the test does not open: `seen` stays unknown.
bool IsRegularFile(const QByteArray &path, SeenFile *)
{
    if (path.isEmpty() || path.contains('\0'))
        return false;
    const std::wstring wide = WidePath(path);
    if (IsDeviceName(wide))
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return false;
    DWORD attributes = data.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A symbolic link or a junction: what it points to counts, as stat() follows a link.
        const HANDLE file = CreateFileW(wide.c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        BY_HANDLE_FILE_INFORMATION info;
        const bool ok = GetFileInformationByHandle(file, &info);
        CloseHandle(file);
        if (!ok)
            return false;
        attributes = info.dwFileAttributes;
    }
    return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// Every folder on Windows takes names without their case, and the system drops spaces and dots
// at the end of a path: the name the folder gives back is the file's own.
QByteArray SpelledOnDisk(const QByteArray &path, const SeenFile *)
{
    const qsizetype cut = qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    if (path.isEmpty() || path.contains('\0') || cut + 1 >= path.size())
        return path;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(WidePath(path).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return path;
    FindClose(find);
    const QByteArray name = PathBytes(data.cFileName);
    if (name.isEmpty() || name.contains('/') || name.contains('\\'))
        return path;
    QByteArray spelled = path.left(cut + 1);
    return spelled.append(name);
}
