// The volume's facts from Windows itself: the volume's root, its file system's name as Explorer
// shows it (FAT32, exFAT, NTFS) and the partition number of its disk.
#include "engine/fs/Volume.h"

#include "core/WidePath.h"

#include <string>
#include <vector>
#include <windows.h>
#include <winioctl.h>

namespace {

// Only a root that begins with a drive letter and a colon gets a partition number; any other root,
// a volume that cannot be opened or a failed query gives 0, which the header reads as «not said».
int PartitionOf(const std::wstring &root)
{
    // «E:\» → «\\.\E:»: the volume itself, opened for no access, which needs no rights.
    if (root.size() < 2 || root[1] != L':')
        return 0;
    const std::wstring device = L"\\\\.\\" + root.substr(0, 2);
    const HANDLE h = CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    STORAGE_DEVICE_NUMBER number{};
    DWORD got = 0;
    const BOOL ok = DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                    sizeof number, &got, nullptr);
    CloseHandle(h);
    return ok ? int(number.PartitionNumber) : 0;
}

// `folder` carries no trailing separator, since «\*» is appended to it. The limit is checked
// before each entry is counted: with atMost 2 and three files, two are counted and complete turns
// false.
void Walk(const std::wstring &folder, VolumeCount &count, qint64 atMost)
{
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        count.complete = false;
        return;
    }
    qint64 here = 0;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (count.files + count.folders >= atMost) {
            count.complete = false;
            break;
        }
        // A reparse point is still counted, as a folder or as a file, but a folder that is one is
        // never entered.
        const bool link = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ++count.folders;
            if (!link) // a junction or a mounted volume: not this device's folders
                Walk(folder + L"\\" + name, count, atMost);
        } else {
            ++count.files;
            ++here;
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    // `here` holds only the files directly in this folder; sub-folders count towards `folders`,
    // not towards it.
    count.mostInOneFolder = std::max(count.mostInOneFolder, here);
}

} // namespace

VolumeFacts VolumeOf(const QByteArray &folder)
{
    VolumeFacts facts;
    const std::wstring path = WidePath(folder);
    // The buffer holds the whole path plus a trailing backslash and the terminating null.
    std::vector<wchar_t> root(path.size() + 2);
    if (!GetVolumePathNameW(path.c_str(), root.data(), DWORD(root.size())))
        return facts;
    const std::wstring rootPath(root.data());
    wchar_t name[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(rootPath.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name,
                               MAX_PATH + 1))
        return facts;
    facts.known = true;
    facts.fileSystem = QString::fromWCharArray(name);
    if (facts.fileSystem == QLatin1String("FAT"))
        facts.fileSystem = QStringLiteral("FAT16"); // Windows names FAT16 (and FAT12) so
    facts.partition = PartitionOf(rootPath);
    facts.root = PathBytes(rootPath);
    return facts;
}

VolumeCount CountOnVolume(const QByteArray &root, qint64 atMost)
{
    VolumeCount count;
    std::wstring top = WidePath(root);
    // Trailing separators go so that Walk's «\*» is not doubled: «E:\» becomes «E:», and the
    // search asks for «E:\*».
    while (!top.empty() && (top.back() == L'\\' || top.back() == L'/'))
        top.pop_back();
    Walk(top, count, atMost);
    return count;
}
