#pragma once
// Writes one file into the destination folder so that a name never shows half a file: it is
// written unnamed or under a hidden temporary name and named only once it is complete. On FAT
// and exFAT the temporary file lies in a sub-folder of its own and comes into the folder in one
// rename, so that the folder gains the one entry it would have had by a write in place (players
// play in entry order, and the gap a temporary entry left would take a later, shorter name).
// The source is opened read-only and never written. A source
// that changes while it is read (its size, times or links differ after the last byte from
// what they were at the open) fails the file, so a copy is always of one version of it.
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// How a new file is made. Auto picks the safest that the destination supports; the others
// force one path, so that each can be tested.
enum class WriteMethod { Auto, TmpFileEmptyPath, TmpFileProc, HiddenTemp, Direct };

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

class Folder;

class FileWriter {
public:
    // Called before each block with the bytes of this file copied so far; false cancels.
    using BlockCallback = std::function<bool(qint64)>;

    // The folder stays owned by the caller and outlives the writer. `tempFolder`: the hidden
    // sub-folder for temporary files on FAT and exFAT, made when needed and left for the caller
    // to remove; empty, or one that cannot be made, puts them in the folder itself.
    FileWriter(Folder &folder, WriteMethod method, qint64 blockSize, qint64 maxBlockSize,
               QByteArray tempFolder = {});
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // Copies `source` to `name` in the folder. Without `replace`, an existing name gives
    // Exists and is left untouched. With it, the new content is complete and flushed before
    // it replaces the old entry (a symbolic link there is replaced, not followed).
    WriteOutcome Write(const QByteArray &source, const QByteArray &name, bool replace,
                       const BlockCallback &onBlock);
    // The same for a file whose content the operation made itself (mode rw-r--r--, time now).
    WriteOutcome WriteContent(const QByteArray &content, const QByteArray &name, bool replace,
                              const BlockCallback &onBlock);

    // The method that new files are made with after the first success (for tests).
    WriteMethod Method() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};
