#pragma once
// What the plan's parts (FolderPlan.cpp, PlanMatch.cpp, PlanRemovals.cpp, PlanRecord.cpp) share:
// where a record entry is now, and the numbered names. Not for use outside update/.
#include "engine/fs/FileSystem.h"
#include "update/FolderPlan.h"

#include <QByteArray>

struct FolderPlan::Located {
    QByteArray at; // where the file is now
    FileStat st;
    bool found = false;
    bool unchanged = false; // as it was written
    bool pending = false;   // a write that a stopped run had begun
};

inline bool FolderPlan::LeftOver(qsizetype k) const
{
    return ofThisList_[size_t(k)] && located_[size_t(k)].found && !kept_[size_t(k)];
}

namespace planparts {

inline QByteArray BaseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// «name (2).ext» for «name.ext»: the name a kept-both copy got.
bool IsNumberedForm(const QByteArray &numbered, const QByteArray &name);
// «name (n).ext», shortened in its stem until it fits a folder of `kind`: the inverse of
// IsNumberedForm.
QByteArray NumberedForm(const QByteArray &name, int n, FileSystemKind kind);

} // namespace planparts
