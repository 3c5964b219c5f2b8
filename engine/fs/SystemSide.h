#pragma once
// Between the shared code of the file-system seam (FileSystem.cpp, FileWriter.cpp) and its two
// sides (the _posix.cpp and _win.cpp files): what is the same on every system is written once
// there, and each side gives it only the system calls. Private to the engine.
#include "engine/fs/FileSystem.h"
#include "engine/fs/FileWriter.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QFile;

namespace fsside {

// --- Given by each side ---

// The id of this process, and whether the process of an id still runs (true when that cannot
// be told: a file of a process that may be alive is left alone).
qint64 CurrentProcess();
bool ProcessAlive(qint64 pid);
// Opens the file at `path` for reading into `file` (FileDigest's read, apart from any copy).
bool OpenToRead(const QByteArray &path, QFile &file);

// --- Shared by both sides ---

// Reads up to `size` bytes into `data`: how many were read, 0 at the end, -1 with err set.
using ReadBlock = std::function<qint64(char *data, qint64 size, int &err)>;

// The content of an open file whose status is `st`, read whole through `read`, when it is a
// regular file of at most `limit` bytes; EINVAL for anything else, EFBIG for one too large,
// also one that grows past the limit while it is read. 0, or the error.
int ReadWhole(const FileStat &st, qint64 limit, const ReadBlock &read, QByteArray &content);

// The hidden temporary name of a file being written: short, so that it fits where the real name
// barely does; hidden, so that players skip it; with its process, so that a later run knows
// whether its writer is gone.
QByteArray TempName(qint64 pid, int counter);
// The process in a name made by TempName, or 0 when the name is not of that form.
qint64 TempOwner(const QByteArray &name);

// The outcome of a step that failed with `err` («<what> «<file>»: <reason>»).
WriteOutcome Fail(int err, const QString &what, const QByteArray &file);
// A source that is not a regular file: a folder, a device, a FIFO.
WriteOutcome NotAFile(bool directory, const QByteArray &source);
// A source whose second look after its last byte found it other than at the open.
WriteOutcome ChangedWhileCopied(const QByteArray &source);
// A name that appeared in the folder before the new file could take it.
WriteOutcome NameTaken(const QByteArray &target);

extern const QString kOpenText;   // «Не удалось открыть файл»
extern const QString kReadText;   // «Не удалось прочитать файл»
extern const QString kWriteText;  // «Не удалось записать файл»
extern const QString kCreateText; // «Не удалось создать файл»

} // namespace fsside
