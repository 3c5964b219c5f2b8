#pragma once
// What the plan of a copy into a folder needs to know of the disks, looked at in one place and
// held as a plain value: the folder's record, the folder's files that the record names, every
// source's status and, where a renamed source may be known by its bytes, its identity. The
// survey is all the I/O of a plan (run beside a window, with progress and a cancel); the plan
// itself (FolderPlan) is worked out from this value alone, so a test can build one by hand.
#include "engine/fs/FileSystem.h"
#include "engine/fs/FileSystemKind.h"
#include "update/FolderRecord.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

struct FolderPlanRequest;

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

// The record's bytes in `folder` (at most the size a record may have). 0, or the error
// (ENOENT when there is none).
int ReadRecordText(const Folder &folder, QByteArray &text);

// «device:inode» of a file: what a recorded source id begins with.
QByteArray SourceIdentity(const FileStat &st);
// «device:inode:digest» of a source as it is now, the digest of its first and last 64 KiB;
// empty when it cannot be read.
QByteArray ReadSourceId(const QByteArray &path, const FileStat &st);
