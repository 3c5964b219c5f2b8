#pragma once
// Inside playlist/: how the system writes paths, for PathLocation.cpp. One side per system:
// PathSystem_posix.cpp ('/' only), PathSystem_win.cpp (drive letters, UNC \\server\share,
// '/' and '\').
#include <QByteArray>
#include <QByteArrayView>

namespace PathSystem {

// True when the path does not depend on the folder it is read in.
bool IsAbsolute(QByteArrayView path);
bool IsSeparator(char c);
// What joins the folder `base` and a name.
char SeparatorFor(QByteArrayView base);
// How many bytes at the start are the root ("/", "C:\", "\\server\share\"), kept when the
// folder of a file in it is taken.
qsizetype RootLength(QByteArrayView path);
// A path as the program carries it once located: on Windows in UTF-8 (a Windows-1251 path
// decoded) and with '/' for '\', as every path from Qt's dialogs and drops already is, since the
// engine and the writer take a file's name from after the last '/'. The system takes either.
QByteArray Carried(QByteArray path);
// True when "folder/.." names the folder that holds `folder`, so that the two can be dropped
// from a path without naming another file: on Linux a real folder, not a symbolic link (whose
// ".." is that of its target) nor a name that is missing; on Windows any path the system
// takes apart by its names, as it does ".." itself.
bool StepsBackByName(const QByteArray &folder);
// The working directory, or empty when it cannot be had.
QByteArray CurrentFolder();
// The local path of file://host/path (path percent-decoded, starting with '/'; host empty for
// file:///path and file:/path, "localhost" for file://localhost/path); empty when the host
// names another machine that the system cannot reach by a path.
QByteArray FileUriPath(QByteArrayView host, const QByteArray &path);

} // namespace PathSystem
