#pragma once
// The vocabulary shared by the copy engine, its observers and the two front ends. The kind of
// the destination's file system is part of it (the FAT questions name it).
#include "engine/fs/FileSystemKind.h"
#include "engine/fs/FileSystem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Answers to a name clash: the destination already holds a file of the new file's name.
enum class ClashAnswer { Replace, ReplaceAll, Skip, SkipAll, KeepBoth, KeepBothAll, Cancel };
// Answers to an error while copying one file.
enum class ErrorAnswer { Retry, Skip, SkipAll, Cancel };
// Answers about names that a FAT file system refuses.
enum class FatNameAnswer { Rename, Skip, Cancel };

// How clashes are settled. Fail makes each clash an error for that file: nothing is replaced.
enum class ClashPolicy { Ask, ReplaceAll, SkipAll, KeepBothAll, Fail };
// How the questions before the start (free space, FAT limits) are settled: asked, answered
// "go on" (a script's --yes), or refused because there is nobody to ask.
enum class PreStartPolicy { Ask, AcceptAll, Refuse };

struct ClashQuestion {
    QByteArray source; // the new file
    FileFacts sourceFacts;
    QByteArray target; // the full path of the name in the destination
    FileFacts targetFacts;
    // The name is taken by another source of this request (earlierSource), not by a file
    // that is already in the folder.
    QByteArray earlierSource;
};

struct ErrorQuestion {
    QByteArray file; // the file that failed (source or destination)
    QString text;    // the Russian message, naming the file and the reason
};

struct SpaceQuestion {
    QByteArray destination;
    qint64 needed = 0;
    qint64 available = 0;
};

struct CopyProgress {
    enum Phase { Preparing, Copying, Flushing };
    Phase phase = Preparing;
    QByteArray file;   // the source being copied
    int fileIndex = 0; // 1-based among the files that are written
    int fileCount = 0;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
    qint64 elapsedMs = 0; // since the copying phase began
    // The audio of the made (converted) files: milliseconds done and in all, 0 when none.
    qint64 audioMsDone = 0;
    qint64 audioMsTotal = 0;
    // The file is being made (converted) for the writer, not written yet.
    bool making = false;
    // How far the whole copy has come, weighed by what each part costs (converted audio,
    // copied bytes): for the bar and the time left. Only the ratio has a meaning.
    qint64 workDone = 0;
    qint64 workTotal = 0;
    qint64 remainingMs = -1; // -1 while there is nothing to tell it from
};

enum class FileResult {
    Copied,    // written under `target`
    Identical, // the destination already held this file; left as it was
    Duplicate, // listed earlier in the same request; copied once
    Skipped,   // the user chose to skip it
    Failed,    // not copied; `reason` says why
    NotCopied, // the operation was cancelled before it was reached
    Moved,     // its copy was in the folder under another name (`from`) and was renamed
};

struct FileOutcome {
    QByteArray source;
    QByteArray target; // full path in the destination, when there is one
    FileResult result = FileResult::NotCopied;
    QString reason;
    FileFacts inFolder;     // the file under `target` as the folder has it after the run
    QByteArray from;        // Moved: the name it had in the folder
    QByteArray staged;      // Moved: where it waits in between, when a run is stopped there
    qint64 durationMs = -1; // a made file's audio, as it was decoded; -1 when unknown
    friend bool operator==(const FileOutcome &, const FileOutcome &) = default;
};

// A file that the copy makes after the listed ones, from what became of them (a playlist of
// the copies). Its content is compared byte for byte with a file already of its name.
struct MadeFile {
    using Maker = std::function<std::optional<QByteArray>(const QList<FileOutcome> &)>;
    MadeFile() = default;
    MadeFile(QByteArray name_, QByteArray origin_, Maker make_)
        : name(std::move(name_)), origin(std::move(origin_)), make(std::move(make_))
    {
    }

    QByteArray name;   // in the destination folder, before the folder's own name rules
    QByteArray origin; // the file it is made from, if any: never replaced by it
    // From one outcome per listed source; nullopt makes no file. Called with the outcomes
    // planned (for the questions and the free space) and again with those of the run.
    Maker make;
    // When set, written under the same name before anything in the folder changes, from the
    // planned outcomes, so that a run stopped half-way leaves a trace of what it was doing;
    // and again while the run goes on, with the outcomes of the files done so far: a Copied
    // outcome with facts in the folder is complete, one without is still to be written.
    Maker journal;
    // The program's own file: a different one of its name is replaced without a question.
    bool own = false;
    // When set, called with the content (also the journal's) just before it replaces the file
    // of its name, and written as it returns it: the record keeps what another program wrote
    // into the file since the run read it.
    std::function<QByteArray(const QByteArray &content)> refresh;
};

// A file of the folder that the caller wants removed once the listed files are in place. It
// is removed only while it still is as `facts` says (its size and time).
struct Removal {
    QByteArray name;
    FileFacts facts;
};

// What became of a removal: done, left because the file is no longer as written (kept on
// purpose), or left because removing it failed (an error the user should see).
enum class RemovalResult { Removed, Kept, Failed };

struct RemovalOutcome {
    QByteArray name;
    RemovalResult result = RemovalResult::Kept;
    QString reason; // why it stays
};

// The result of a whole run. Only Ok means that every listed file is now in the folder
// (copied, already there identical, or skipped because the user chose so).
enum class CopyResult {
    Ok = 0,
    Cancelled = 1,      // the user cancelled: a question or the progress dialog
    FilesFailed = 2,    // at least one file was not copied (an error, a refused clash, FAT)
    BadRequest = 3,     // no source or target
    EmptySource = 4,    // the source list names no file
    BadDestination = 5, // the destination is missing, not a folder, or cannot be opened
    NotEnoughSpace = 6, // too little free space and nobody could agree to go on
    FlushFailed = 7,    // the files were written but could not be flushed to the device
    DeviceLost = 8,     // the destination or a source's volume went away during the copy
};

struct CopyReport {
    CopyResult result = CopyResult::Ok;
    QList<FileOutcome> files; // one per listed source, in list order
    QString error;            // why the whole operation failed, when it did
    // The made file's outcome (source is its name), when one was asked for and had content.
    std::optional<FileOutcome> madeFile;
    std::optional<FileOutcome> record; // the same for the record of the folder
    QList<RemovalOutcome> removals;
};
