#pragma once
// Windows only (used by the _win.cpp files): the program carries paths as bytes, UTF-8 on
// Windows (what the wide command line and the file dialogs give) or, in an older playlist,
// Windows-1251; the wide-character Win32 calls get them here.
#include <QByteArray>

#include <string>

// The path for a wide-character call: decoded as for display (UTF-8 when valid, Windows-1251
// otherwise). An absolute path too long for the plain calls gets the \\?\ prefix (\\?\UNC\ for
// \\server\share\…), made whole first, since the prefix turns off the system's own clean-up of
// '/', '.' and '..'.
std::wstring WidePath(const QByteArray &path);
// A wide name or path from the system, as the bytes the program carries (UTF-8).
QByteArray PathBytes(const wchar_t *wide, qsizetype length = -1);
QByteArray PathBytes(const std::wstring &wide);
