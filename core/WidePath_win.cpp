/*
 * Turns the program's byte paths into wide strings for Win32 calls, and wide strings from the
 * system back into UTF-8 bytes. WidePath leaves a short path, one already prefixed or a relative
 * one as it is. Otherwise it makes an absolute drive or UNC path whole with FullPath before adding
 * the long-path prefix.
 */
#include "core/WidePath.h"

#include "core/DisplayText.h"

#include <QString>

#include <windows.h>

namespace {

// Below MAX_PATH with room for the 8.3 name that a folder's files must still fit.
constexpr qsizetype kPlainLimit = MAX_PATH - 12;

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

std::wstring FullPath(const std::wstring &path)
{
    std::wstring full(path.size() + 16, L'\0');
    // When the buffer is too short the call returns the size it needs, counting the terminating
    // null, so the second round fits; a zero or a second miss gives the path back unchanged.
    for (int round = 0; round < 2; ++round) {
        const DWORD n = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (n == 0)
            return path;
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.assign(n + 1, L'\0');
    }
    return path;
}

} // namespace

std::wstring WidePath(const QByteArray &path)
{
    std::wstring wide = DecodeForDisplay(path).toStdWString();
    if (qsizetype(wide.size()) < kPlainLimit || wide.starts_with(L"\\\\?\\"))
        return wide;
    const bool drive = wide.size() >= 3 && wide[1] == L':' && IsSeparator(wide[2]);
    const bool unc = wide.size() >= 3 && IsSeparator(wide[0]) && IsSeparator(wide[1]) &&
                     !IsSeparator(wide[2]) && wide[2] != L'?' && wide[2] != L'.';
    if (!drive && !unc)
        return wide; // relative: the system's limit stands
    wide = FullPath(wide);
    if (unc)
        return L"\\\\?\\UNC\\" + wide.substr(2);
    return L"\\\\?\\" + wide;
}

QByteArray PathBytes(const wchar_t *wide, qsizetype length)
{
    return QString::fromWCharArray(wide, length).toUtf8();
}

QByteArray PathBytes(const std::wstring &wide)
{
    return PathBytes(wide.data(), qsizetype(wide.size()));
}
