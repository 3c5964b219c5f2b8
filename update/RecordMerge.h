#pragma once
// The record of a run about to replace the one in the folder, with what another program wrote
// there since the run read it (a run on another machine, where the folder's lock does not
// reach): the lines of other playlists that were added or changed meanwhile are kept, so that
// the last writer does not make the folder forget the other's files.
#include "engine/CopyTypes.h"
#include "update/FolderRecord.h"

#include <QByteArray>

#include <optional>

// `ours`: the record's text as the run would write it; `now`: the record in the folder at this
// moment; `read`: the record as the run read it before its work (none when there was none or
// it was not trusted); `identity`: the run's own playlist (PlaylistIdentity). Lines of the
// run's playlist and names the run's record gives are the run's; a record `now` that does not
// parse is not trusted and adds nothing. Gives `ours` itself when nothing is to be kept.
QByteArray MergeRecord(const QByteArray &ours, const QByteArray &now,
                       const std::optional<FolderRecord> &read, const QByteArray &identity,
                       FileSystemKind kind);

// The record's text just before it replaces the record in `folder`, with the lines that another
// program added to that record since the survey read it (`readText`, parsed as `read`: none
// when there was none or it was not trusted). It keeps what it last handed out, so that its own
// journal, written meanwhile, is not taken for another program's lines.
class RecordRefresh {
public:
    RecordRefresh(QByteArray folder, QByteArray readText, std::optional<FolderRecord> read,
                  QByteArray identity, FileSystemKind kind)
        : folder_(std::move(folder)), readText_(std::move(readText)), read_(std::move(read)),
          identity_(std::move(identity)), kind_(kind)
    {
    }
    QByteArray operator()(const QByteArray &content);

private:
    QByteArray folder_, readText_;
    std::optional<FolderRecord> read_;
    QByteArray identity_;
    FileSystemKind kind_;
    QByteArray written_;  // the record's text as last handed to the engine to write
    bool merged_ = false; // it kept lines that another program wrote meanwhile
};
