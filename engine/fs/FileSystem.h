#pragma once
// What the copy engine asks of the file system, with one side per system: FileSystem_posix.cpp
// and FileWriter_posix.cpp on Linux, the _win.cpp files on Windows, chosen by the build. Paths
// and names are the bytes the engine carries (on Windows UTF-8, given to the wide-character
// calls). Error values are errno codes on both sides, so one table of Russian phrases serves;
// a system error with no errno counterpart keeps a code of its own that ErrorText words.
#include "engine/CopyTypes.h"

#include <QByteArray>
#include <QList>

#include <memory>

// What the engine needs to know of a file: its kind, size, time and identity.
struct FileStat {
    bool ok = false; // it could be looked at; everything below is zero otherwise
    bool regular = false, directory = false, symlink = false;
    qint64 size = 0;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;
    qint64 ctimeSec = 0; // when its entry last changed (a rename, a new link)
    qint64 ctimeNsec = 0;
    quint64 device = 0, inode = 0; // the same file when both agree (the file index on Windows)
    quint32 mode = 0644;           // permission bits, where the system keeps them

    bool SameFile(const FileStat &other) const
    {
        return ok && other.ok && device == other.device && inode == other.inode;
    }
};

// How the system tells names and paths apart. Two names with one NameKey are one file in a
// folder of that kind: on Windows (NTFS too) and on FAT and exFAT the decoded name with its case
// folded, elsewhere the bytes. Names there are measured in UTF-16 units, elsewhere in bytes.
QByteArray NameKey(const QByteArray &name, FileSystemKind kind);
bool NamesInUtf16(FileSystemKind kind);
// Whether a folder of that kind takes names by Windows' rules (core/WindowsName.h): every
// folder on Windows, FAT and exFAT elsewhere.
bool WindowsNameRules(FileSystemKind kind);
// Two sources with one PathKey name the same file as far as their paths tell: on Windows the
// decoded path with '/' for '\' and its case folded, elsewhere the bytes.
QByteArray PathKey(const QByteArray &path);

// The folder path as the program carries it, made once where a destination is given: on
// Windows absolute (a drive-relative «D:» or «D:Music» taken against that drive's current
// folder) with '/' for '\'; elsewhere as given.
QByteArray FolderPath(const QByteArray &path);

// The status of a path, symbolic links followed. 0, or the error (st.ok is then false).
int StatPath(const QByteArray &path, FileStat &st);

// True for the errors of a volume that went away: a stick pulled out, a FUSE process that died,
// a network share that dropped.
bool IsLostVolumeError(int err);
// True for the errors of a file that another program holds open without sharing it (a player,
// an antivirus): it cannot be renamed or removed until that program lets it go. Only Windows
// has them; elsewhere a file open in another program can still be renamed and removed.
bool IsInUseError(int err);
// 0 while the file system that holds `folder` answers; its error once it is gone.
int CheckVolume(const QByteArray &folder);

class FileWriter;

// The destination folder of one operation, open for as long as it lasts.
class Folder {
public:
    // Null when the folder cannot be opened; err then says why.
    static std::unique_ptr<Folder> Open(const QByteArray &path, int &err);
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    const QByteArray &Path() const { return path_; }
    // The full path of a name in the folder, for messages and reports.
    QByteArray Target(const QByteArray &name) const;
    // FAT and exFAT, from the file system itself (also through FUSE).
    FileSystemKind Kind() const;

    // The entry `name`, a symbolic link not followed. 0, or the error.
    int Stat(const QByteArray &name, FileStat &st) const;
    // The bytes a writer may still use, and the size of one block. 0, or the error.
    int FreeSpace(qint64 &available, qint64 &block) const;
    // The content of the regular file `name` (a symbolic link is not followed), when it is at
    // most `limit` bytes; EFBIG when it is larger. 0, or the error.
    int Read(const QByteArray &name, qint64 limit, QByteArray &content) const;
    // Renames within the folder. Without `replace`, an existing `to` gives EEXIST and stays.
    int Rename(const QByteArray &from, const QByteArray &to, bool replace);
    // Removes a file (never a folder).
    int Remove(const QByteArray &name);
    // Cuts the regular file `name` to its first `size` bytes, in place.
    int Truncate(const QByteArray &name, qint64 size);
    // Puts back a file's modification time (some file systems set it on a rename).
    int SetModified(const QByteArray &name, qint64 sec, qint64 nsec);
    // Sets or clears the hidden attribute where the file system keeps one; 0 where it has none.
    int SetHidden(const QByteArray &name, bool hidden);
    // Everything written into the folder is on the device when this returns 0.
    int Sync();
    // The folder's volume went away or the folder itself was removed: that error, or 0.
    int Lost() const;
    // The names in the folder, in the order the file system lists them.
    QList<QByteArray> Names(int &err) const;
    // A sub-folder for a moment's use, and its removal once empty.
    int MakeFolder(const QByteArray &name);
    int RemoveFolder(const QByteArray &name);
    // Removes the hidden temporary files that an earlier run left when it was killed before it
    // could remove them, here and in the sub-folder `tempFolder` (removed too once empty);
    // those of a run still alive stay.
    void RemoveStaleTemps(const QByteArray &tempFolder = {});

    // The system's handle of the open folder (a descriptor on POSIX).
    intptr_t Handle() const { return handle_; }

private:
    Folder(QByteArray path, intptr_t handle) : path_(std::move(path)), handle_(handle) {}

    QByteArray path_;
    intptr_t handle_;
    mutable int kind_ = -1; // FileSystemKind once asked
};
