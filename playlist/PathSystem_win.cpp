#include "playlist/PathSystem.h"

#include "core/DisplayText.h"
#include "core/WidePath.h"

#include <windows.h>

namespace PathSystem {

namespace {

bool IsDriveLetter(QByteArrayView path)
{
    const char c = path.size() >= 2 ? path[0] : 0;
    return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && path[1] == ':';
}

} // namespace

// C:\a, C:/a and \\server\share\a; \a (the root of the current drive) too. C:a is taken as
// written as well: joined to a folder it would name nothing.
bool IsAbsolute(QByteArrayView path)
{
    return IsDriveLetter(path) || (!path.isEmpty() && IsSeparator(path[0]));
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The folder's own kind of slash, so that a path shows one kind: C:/Music/a.mp3 from a Qt
// dialog, C:\Music\a.mp3 from Explorer.
char SeparatorFor(QByteArrayView base)
{
    return base.contains('/') && !base.contains('\\') ? '/' : '\\';
}

qsizetype RootLength(QByteArrayView path)
{
    if (IsDriveLetter(path))
        return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // \\server\share\ : the root is the share.
        qsizetype at = 2;
        for (int parts = 0; parts < 2 && at < path.size(); ++parts) {
            while (at < path.size() && !IsSeparator(path[at]))
                ++at;
            if (at < path.size())
                ++at;
        }
        return at;
    }
    return !path.isEmpty() && IsSeparator(path[0]) ? 1 : 0;
}

QByteArray Carried(QByteArray path)
{
    // Windows names are Unicode, so bytes that are not UTF-8 (an old playlist's Windows-1251)
    // can mean one name only: decoded here, once, every later join, comparison and written name
    // is UTF-8, as the rest of the program carries it.
    if (!IsValidUtf8(path))
        path = DecodeForDisplay(path).toUtf8();
    return path.replace('\\', '/');
}

// Windows resolves ".." by the names (GetFullPathNameW), links or not; only a \\?\ path is
// taken literally.
bool StepsBackByName(const QByteArray &folder)
{
    return !folder.startsWith("//?/") && !folder.startsWith("\\\\?\\");
}

QByteArray CurrentFolder()
{
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return {};
    std::wstring folder(size, L'\0');
    const DWORD n = GetCurrentDirectoryW(size, folder.data());
    if (n == 0 || n >= size)
        return {};
    folder.resize(n);
    return PathBytes(folder);
}

// file:///C:/Music/a.mp3 is C:/Music/a.mp3, and file://server/share/a.mp3 is the UNC path
// //server/share/a.mp3, which Windows reaches as \\server\share\a.mp3.
QByteArray FileUriPath(QByteArrayView host, const QByteArray &path)
{
    if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0)
        return QByteArray("//").append(host).append(path);
    if (path.size() >= 3 && path[0] == '/' && IsDriveLetter(QByteArrayView(path).sliced(1)))
        return path.sliced(1);
    return path;
}

} // namespace PathSystem
