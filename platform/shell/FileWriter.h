#pragma once
// Writes one file into the destination folder so that a name never shows half a file, except
// on FAT, where new files are written in place to keep the folder in playlist order and are
// removed when their copy fails. The source is opened read-only and never written. A source
// that changes while it is read (its size, times or links differ after the last byte from
// what they were at the open) fails the file, so a copy is always of one version of it.
#include "platform/shell/CopyTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/stat.h>
#include <vector>

struct WriteOutcome {
    enum Status { Done, Exists, Failed, Cancelled };
    Status status = Done;
    int err = 0;
    QString what;    // «Не удалось прочитать файл»: the step that failed
    QByteArray file; // the file the step was about
    QString reason;  // instead of the system's wording of err, when set
    QString message; // the whole message, where «<what> «<file>»: <reason>» does not fit

    // What a person is told: «Не удалось прочитать файл «/m/a.mp3»: ошибка ввода-вывода».
    QString Text() const;
};

// Removes the hidden temporary files that an earlier run left in the folder when it was killed
// before it could remove them: names of FileWriter's own form whose process no longer runs.
void RemoveStaleTemps(int dirFd);

class FileWriter {
public:
    // Called before each block with the bytes of this file copied so far; false cancels.
    using BlockCallback = std::function<bool(qint64)>;

    // dirFd stays owned by the caller. dirPath is only for messages.
    FileWriter(int dirFd, QByteArray dirPath, WriteMethod method, FileSystemKind kind,
               qint64 blockSize, qint64 maxBlockSize);

    // Copies `source` to `name` in the folder. Without `replace`, an existing name gives
    // Exists and is left untouched. With it, the new content is complete and flushed before
    // it is renamed over the old entry (a symbolic link there is replaced, not followed).
    WriteOutcome Write(const QByteArray &source, const QByteArray &name, bool replace,
                       const BlockCallback &onBlock);

    // The method that new files are made with after the first success (for tests).
    WriteMethod Method() const { return method_; }

private:
    WriteOutcome WriteTmpFile(int src, const QByteArray &source, const QByteArray &name,
                              bool replace, const BlockCallback &onBlock, bool &unsupported);
    WriteOutcome WriteHidden(int src, const QByteArray &source, const QByteArray &name,
                             bool replace, const BlockCallback &onBlock);
    WriteOutcome WriteDirect(int src, const QByteArray &source, const QByteArray &name,
                             const BlockCallback &onBlock);
    WriteOutcome CopyData(int src, int dst, const QByteArray &source, const QByteArray &target,
                          const BlockCallback &onBlock, qint64 &copied);
    WriteOutcome CheckUnchanged(int src, qint64 copied, const QByteArray &source) const;
    // The data, then the source's mode bits and time, then (with `flush`) an fsync.
    WriteOutcome FillFile(int src, int dst, const QByteArray &source, const QByteArray &target,
                          bool flush, const BlockCallback &onBlock);
    int LinkTmpFile(int fd, const QByteArray &name, bool &unsupported);
    int PublishHidden(const QByteArray &temp, const QByteArray &name, bool replace);
    QByteArray NewTempName();
    QByteArray Target(const QByteArray &name) const;

    int dirFd_;
    QByteArray dirPath_;
    WriteMethod method_;
    FileSystemKind kind_;
    qint64 blockSize_;
    qint64 maxBlockSize_;
    mode_t umask_;
    struct stat st_ {}; // the source being copied
    std::vector<char> buffer_;
    int tempCounter_ = 0;
};
