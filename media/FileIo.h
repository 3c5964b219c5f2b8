#pragma once
// The descriptors under the media files (Io.cpp, Tags.cpp), one side per system
// (FileIo_posix.cpp, FileIo_win.cpp): a path as the program carries it (UTF-8 bytes; on Windows
// handed to the wide-character calls), C runtime descriptors, errno for every failure.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace media::detail {

// What tells a file changed since it was opened: its size, times and link count.
struct FileState {
    bool regular = false;
    qint64 size = -1;
    qint64 links = 0;
    qint64 modified = 0; // in the system's own units
    qint64 changed = 0;  // the inode's change (Linux), the attributes' change (Windows)

    bool operator==(const FileState &) const = default;
};

// -1 with errno set. Reading never blocks on a FIFO or a device: its state says it is none.
int OpenForReading(const QByteArray &path);
int OpenForWriting(const QByteArray &path); // created, or emptied
int OpenForAppending(const QByteArray &path);
bool StateOf(int fd, FileState *state);
// Bytes done, 0 at the end, -1 with errno set; an interrupted call is tried again.
qint64 ReadFrom(int fd, void *buffer, int size);
qint64 WriteTo(int fd, const void *buffer, int size);
qint64 SeekIn(int fd, qint64 offset, int whence); // SEEK_SET, SEEK_CUR, SEEK_END
bool CloseFile(int fd);

} // namespace media::detail

namespace media {

// A path as the program carries it, for Qt's file classes, and back: QFile's own local form on
// Linux; on Windows UTF-8 (Windows-1251 in an older playlist), where QFile::decodeName would
// read the ANSI code page and garble a Cyrillic name.
QString QtFileName(const QByteArray &path);
QByteArray PathOfQtFileName(const QString &name);

} // namespace media
