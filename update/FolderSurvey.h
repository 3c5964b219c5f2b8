#pragma once
// What the plan of a copy into a folder needs to know of the disks, looked at in one place and
// held as a plain value: the folder's record, the folder's files that the record names, every
// source's status and, where a renamed source may be known by its bytes, its identity. The
// survey is all the I/O of a plan (run beside a window, with progress and a cancel); the plan
// itself (FolderPlan) is worked out from this value alone, so a test can build one by hand.
#include "engine/FileSystemKind.h"
#include "engine/fs/FileSystem.h"
#include "update/FolderPlanRequest.h"
#include "update/FolderRecord.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

struct FolderSurvey {
    // The folder could be opened. When not, nothing else is known, and the plan is a plain copy
    // (the engine then says why it cannot copy there).
    bool opened = false;
    QByteArray folderPath; // as opened, for messages
    FileSystemKind kind = FileSystemKind::Ordinary;
    // The record as read; none when there is none or it cannot be trusted.
    std::optional<FolderRecord> record;
    // Why a record that is there cannot be trusted (unreadable, damaged); empty otherwise.
    QString recordProblem;
    // The record's bytes as read, to tell at the end whether another writer changed it.
    QByteArray recordText;
    // The folder's entries that the record names (its files, and where a stopped run may have
    // left them), as they are now; a name that is not there is absent.
    QHash<QByteArray, FileStat> files;
    // Per playlist entry: its source's status (ok false for a missing entry).
    QList<FileStat> sources;
    // Per playlist entry, where a renamed source may be recognised by its bytes: its id as
    // the record keeps it («device:inode:digest»).
    QHash<qsizetype, QByteArray> sourceIds;
    // The bytes a writer may still use in the folder; -1 when not known.
    qint64 available = -1;
};

// Looks at the disks for `request`: the folder, its record, the record's files, the sources
// (their status taken from the reader where it kept it, so none is looked at twice) and, for
// the sources a renamed copy may stand for, their first and last blocks. Counts the sources in
// request.checked; after request.cancel the value is not to be used.
FolderSurvey SurveyFolder(const FolderPlanRequest &request);

// What the record written at the end of a run needs to know of the disks then
// (FolderPlan::RecordNeeds): the ids of the sources the run copied, and the folder's files
// that the record may keep as they were.
struct RecordSurveyRequest {
    QByteArray folder;
    QList<qsizetype> copied; // listed sources, by their index in the plan
    QList<QByteArray> paths; // per copied source
    QList<FileStat> stats;   // per copied source, as the survey found it
    QList<QByteArray> names; // in the folder
};
struct RecordSurvey {
    QHash<qsizetype, QByteArray> sourceIds; // per copied source (ReadSourceId); maybe empty
    bool opened = false;                    // the folder could be opened to look at `names`
    QHash<QByteArray, FileStat> files;      // those of `names` that are there now
};
// Reads what `request` asks, the sources' ids many at once: each is a read of up to 128 KiB
// and its digest, which one at a time would cost the record as long as the copy of a folder of
// small files.
RecordSurvey SurveyForRecord(const RecordSurveyRequest &request);

// The record's bytes in `folder` (at most the size a record may have). 0, or the error
// (ENOENT when there is none).
int ReadRecordText(const Folder &folder, QByteArray &text);

// «device:inode» of a file: what a recorded source id begins with.
QByteArray SourceIdentity(const FileStat &st);
// «device:inode:digest» of a source as it is now, the digest of its first and last 64 KiB;
// empty when it cannot be read.
QByteArray ReadSourceId(const QByteArray &path, const FileStat &st);
