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
