#pragma once
// What the tests need of the system beyond Qt, one side per system (TestSystem_posix.cpp,
// TestSystem_win.cpp). Paths are bytes as the program carries them: raw on Linux; on Windows
// decoded as the program decodes them (UTF-8 when valid, Windows-1251 otherwise), so a test
// that names a file by Windows-1251 bytes finds it where the program looks.
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>

#include <functional>

// A path as the program carries it (UTF-8 on both systems) and back. QFile::encodeName and
// decodeName are the same on Linux, but the ANSI code page on Windows.
inline QByteArray TestPathBytes(const QString &path)
{
    return path.toUtf8();
}
inline QString TestPathText(const QByteArray &path)
{
    return QString::fromUtf8(path);
}
// A path as messages show it: with the system's own separator.
inline QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
inline QString Shown(const QByteArray &path)
{
    return QDir::toNativeSeparators(QString::fromUtf8(path));
}

// A program of the build (LISTHAULER_BUILD_DIR), "/cli/listhauler-cli": with ".exe" on Windows.
QString BuiltProgram(const QString &relative);

// Files and folders by their bytes. Read gives "<missing>" when the file cannot be read.
// WriteFile makes the file, or cuts it and writes it over, and with `mtime` (seconds since 1970)
// sets its modification time; false when either fails. Every test writes its files with it.
bool WriteFile(const QByteArray &path, const QByteArray &content, qint64 mtime = 0);
QByteArray ReadBytesFile(const QByteArray &path);
inline bool WriteFile(const QString &path, const QByteArray &content, qint64 mtime = 0)
{
    return WriteFile(TestPathBytes(path), content, mtime);
}
inline QByteArray ReadFile(const QByteArray &path)
{
    return ReadBytesFile(path);
}
inline QByteArray ReadFile(const QString &path)
{
    return ReadBytesFile(TestPathBytes(path));
}
// The same under the name some tests still call it by.
inline bool WriteBytesFile(const QByteArray &path, const QByteArray &content)
{
    return WriteFile(path, content);
}
bool RemoveBytesFile(const QByteArray &path);
bool MakeBytesFolder(const QByteArray &path);
bool RemoveBytesFolder(const QByteArray &path);
// The file's modification (and access) time, in seconds since 1970.
bool SetFileTimes(const QByteArray &path, qint64 sec, qint64 nsec = 0);
// What names the file itself (the inode, the file index on Windows); 0 when it cannot be had.
quint64 FileIdentity(const QByteArray &path);
// The modification time in nanoseconds since 1970, a symbolic link not followed; 0 when it
// cannot be had.
qint64 ModificationNs(const QByteArray &path);
// A second name for an existing file (a hard link): empty when made, otherwise why not.
QString MakeHardLink(const QByteArray &existing, const QByteArray &link);

// True when the tests run with every right (root), which reads any file whatever its mode.
bool IsSuperUser();

// Special entries that not every system can make. Each returns an empty string when made, and
// otherwise why not, for QSKIP.
QString MakeSymlink(const QByteArray &target, const QByteArray &link);
QString MakeFifo(const QByteArray &path);
QString MakeUnreadable(const QByteArray &path);
// A folder nobody but root may write in.
QString MakeFolderReadOnly(const QByteArray &dir);

// A small tmpfs mounted over `dir` (options as mount(8) takes them, "size=1m"). Empty when
// mounted, otherwise why not. Unmount takes it away again.
QString MountSmallFileSystem(const QByteArray &dir, const QByteArray &options, bool readOnly);
void Unmount(const QByteArray &dir);
// True when `dir` is the root of a mounted file system other than its parent's.
bool IsMountPoint(const QByteArray &dir);
// The bytes a writer may use in the folder's file system, or -1.
qint64 FreeBytes(const QByteArray &dir);
// Ends a process at once, as a pulled-out stick ends the program that served it.
void KillAtOnce(qint64 pid);
// Runs `work` in a child process whose files cannot grow past `limit` bytes (a write past it
// fails as on a full disk) and returns its exit code; -1 when the system has no such limit.
int RunWithFileSizeLimit(qint64 limit, const std::function<int()> &work);
// Cuts a file to `size` bytes, and renames over an existing file, as another program would.
bool TruncateFile(const QByteArray &path, qint64 size);
bool RenameOver(const QByteArray &from, const QByteArray &to);
// True when a file may be renamed over while another program has it open (not on Windows).
bool RenameWhileOpenAllowed();

// The symbolic name of an errno value, for row names ("ENOENT").
QByteArray ErrnoName(int err);
// The errno values the program words that only this system's C library defines.
QList<int> SystemOnlyErrnos();
// An errno value of this system that the program has no phrase for (it can never meet it).
int UnwordedErrno();
