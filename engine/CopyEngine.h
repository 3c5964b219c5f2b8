#pragma once
// The copy engine: copies a list of files, flat, into one folder, in list order. It plans
// first (sources, sizes, clashes, free space, FAT limits), asks its questions through the
// observer, never replaces what the user did not agree to replace, and leaves nothing
// half-written behind. It touches no widget and may run on any thread.
#include "engine/ActGate.h"
#include "engine/CopyObserver.h"
#include "engine/CopyTypes.h"
#include "engine/fs/FileSystem.h"
#include "engine/SourceMaker.h"

#include <QByteArray>
#include <QList>

#include <QSet>

#include <memory>
#include <optional>

// A listed source whose copy is in the folder already, as the caller found it there.
struct FolderCopy {
    QByteArray name; // empty: none; may be a name in the folder's staging sub-folder
    FileStat st;
};

struct CopyOptions {
    ClashPolicy clashes = ClashPolicy::Ask;
    PreStartPolicy preStart = PreStartPolicy::Ask;
    WriteMethod method = WriteMethod::Auto;
    std::optional<FileSystemKind> fileSystem; // detected when unset
    // The cancel flag is read between blocks. Blocks of copy_file_range grow from blockSize up
    // to maxBlockSize while each takes only milliseconds (the kernel copies large ones much
    // faster), and shrink again when the device is slow, so a cancel still acts within ~0.1 s.
    qint64 blockSize = qint64(1) << 20;
    qint64 maxBlockSize = qint64(64) << 20;
    int progressIntervalMs = 150;
    // One name per source for its copy in the folder, in list order; empty, or an empty name,
    // keeps the source's own. A given name that the folder's file system cannot hold is
    // shortened in its stem. A source listed twice is copied once per distinct name.
    QList<QByteArray> targetNames;
    // Made and written after the listed files (not after a cancel).
    std::optional<MadeFile> madeFile;
    // The record of the folder: made after the listed files and the made file, from their
    // outcomes followed by the made file's (when there is one), and written even after a
    // cancel, so that it names every file that is in the folder.
    std::optional<MadeFile> record;

    // What an update adds. Per source, in list order: its copy already in the folder, which is
    // renamed to the source's name there (or left as it is) instead of being copied again.
    QList<FolderCopy> have;
    // Files to remove: after the listed files, or first when the space is needed.
    QList<Removal> remove;
    bool removeFirst = false;
    // Names of the program's own files that a listed file may replace without a question.
    QSet<QByteArray> own;
    // The status of each source as the caller just found it (symbolic links followed), so
    // that the engine need not look again before it plans; empty: the engine looks.
    QList<FileStat> sourceStats;

    // Sources whose file in the folder the maker makes (converted audio). Per source, in list
    // order; empty, or a source not marked, is copied as it is. A made file is never taken
    // for identical to what its name holds: it is asked about as a clash, unless the name is
    // in `own` or the source has its copy in `have`.
    std::shared_ptr<SourceMaker> maker;
    QList<MadeSource> made;

    // The gate each write, rename and removal of the listed files passes first (ActGate.h);
    // none: every act is done, and every removal asked for.
    std::shared_ptr<ActGate> gate;
};

// The sub-folder where files being renamed wait in between, so that names can chain or swap
// and, on FAT, come back in list order.
inline constexpr const char *kStagingFolder = ".listhauler-moving";

// The name in the folder that a listed source has after the run, or empty when it has none.
QByteArray NameInFolder(const FileOutcome &outcome);

// The paths of a double-NUL-terminated list (path NUL path NUL ... NUL NUL).
QList<QByteArray> SplitSourceList(const char *list);

CopyReport CopyFiles(const QList<QByteArray> &sources, const QByteArray &destination,
                     CopyObserver &observer, const CopyOptions &options = {});
