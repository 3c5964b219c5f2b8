#pragma once
// What the tests need of the system beyond Qt, one side per system (TestSystem_posix.cpp,
// TestSystem_win.cpp). Paths are bytes as the program carries them: raw on Linux; on Windows
// decoded as the program decodes them (UTF-8 when valid, Windows-1251 otherwise), so a test
// that names a file by Windows-1251 bytes finds it where the program looks.
#include <QByteArray>
#include <QList>
#include <QString>

// Files and folders by their bytes. Read gives "<missing>" when the file cannot be read.
bool WriteBytesFile(const QByteArray &path, const QByteArray &content);
QByteArray ReadBytesFile(const QByteArray &path);
bool RemoveBytesFile(const QByteArray &path);
bool MakeBytesFolder(const QByteArray &path);
bool RemoveBytesFolder(const QByteArray &path);
// The file's modification (and access) time, in seconds since 1970.
bool SetFileTimes(const QByteArray &path, qint64 sec);

// True when the tests run with every right (root), which reads any file whatever its mode.
bool IsSuperUser();

// Special entries that not every system can make. Each returns an empty string when made, and
// otherwise why not, for QSKIP.
QString MakeSymlink(const QByteArray &target, const QByteArray &link);
QString MakeFifo(const QByteArray &path);
QString MakeUnreadable(const QByteArray &path);

// The symbolic name of an errno value, for row names ("ENOENT").
QByteArray ErrnoName(int err);
// The errno values the program words that only this system's C library defines.
QList<int> SystemOnlyErrnos();
// An errno value of this system that the program has no phrase for (it can never meet it).
int UnwordedErrno();
