// An update's steps around the listed files: copies already in the folder renamed to their
// new names through a staging sub-folder (so that names can chain or swap, and on FAT come
// back in list order without their data being written again), and files removed once the
// new ones are in place.
// The journal is in CopyJournal.cpp, the FAT and exFAT order in CopyFatOrder.cpp.
#include "core/DisplayText.h"
#include "core/ErrorText.h"
#include "engine/CopyRun.h"
#include "engine/fs/FileRules.h"
#include "engine/fs/FileSystemKind.h"

#include <cerrno>
#include <unistd.h>

namespace copyengine {

// A name the plan itself clears: a file to be removed, or one of the program's own that may
// be replaced. The listed file then replaces it without a question.
bool CopyRun::ClearedByPlan(const QByteArray &key, const FileStat &dst, Item &item)
{
    const auto removal = moves_.removals.constFind(key);
    const bool cleared = (removal != moves_.removals.cend() &&
                          StillAsWritten(dst, options_.remove[*removal].facts, kind_)) ||
                         targets_.ownKeys.contains(key);
    if (cleared)
        item.action = Action::Replace;
    return cleared;
}

bool CopyRun::ChangesFolder() const
{
    if (!options_.remove.isEmpty())
        return true;
    for (const Item &item : items_) {
        if (item.action == Action::Write || item.action == Action::Replace)
            return true;
    }
    return false;
}

// On FAT and exFAT a folder lists its files in the order they were made, and players play
// them so: once anything changes, every copy that stays goes through the staging folder too
// and comes back in list order, new files written in between.
void CopyRun::PlanMoves()
{
    const bool reorder = kind_ != FileSystemKind::Ordinary && ChangesFolder();
    const QByteArray prefix = QByteArray(kStagingFolder) + '/' + QByteArray::number(getpid()) + '-';
    for (int i = 0; i < items_.size(); ++i) {
        Item &item = items_[i];
        if (item.have.isEmpty())
            continue;
        if (reorder && item.action == Action::Keep && !item.move) {
            item.move = true;
            item.action = Action::Replace; // its own name: nothing else is there
        }
        if (!item.move || (item.action != Action::Write && item.action != Action::Replace))
            continue;
        // A name that nothing holds is reached in one rename; the others wait in between.
        // On FAT every copy goes round, for the order.
        if (!reorder && kind_ == FileSystemKind::Ordinary && item.targetFree)
            item.direct = true;
        else
            item.staged = prefix + QByteArray::number(i);
        // exfat-fuse lists a folder in its own order until it is mounted again, so only on FAT
        // can the folder's listing tell where a new entry landed.
        fatOrder_.fillGaps =
            fatOrder_.fillGaps || (!item.staged.isEmpty() && kind_ == FileSystemKind::Fat);
    }
}

void CopyRun::StageMoves()
{
    for (Item &item : items_) {
        if (item.staged.isEmpty() || answers_.cancelled)
            continue;
        BeforeFirstChange();
        if (!moves_.staging) {
            const int err = folder_->MakeFolder(kStagingFolder);
            moves_.staging = err == 0 || err == EEXIST;
        }
        const int err = moves_.staging ? folder_->Rename(item.have, item.staged, false) : EIO;
        copying_.changed = copying_.changed || err == 0;
        if (err == 0)
            continue;
        item.staged.clear();
        if (item.action == Action::Replace && item.have == item.name) {
            item.move = false; // a copy that was to go round for the order stays where it is
            item.action = Action::Keep;
        } else if (item.statOk && !IsInUseError(err)) {
            item.move = false; // copied again from its source instead
            item.have.clear();
        } else {
            // One whose source is gone, or that another program holds open, stays under its
            // old name, an error: the next run renames it (a copy made anew would leave the
            // song twice, the old one no longer recorded).
            item.action = Action::Fail;
            item.reason = FileErrorText(QStringLiteral("Не удалось переименовать файл"),
                                        Target(item.have), err);
        }
    }
}

// A file to be removed that a listed file has just replaced under its name is done with.
void CopyRun::NoteReplaced(const QByteArray &name)
{
    const auto removal = moves_.removals.constFind(Key(name));
    if (removal != moves_.removals.cend() && !moves_.removed.contains(*removal)) {
        moves_.removed.insert(*removal);
        report_.removals.append({options_.remove[*removal].name, RemovalResult::Removed, {}});
    }
}

void CopyRun::NoteInFolder(FileOutcome &out, const QByteArray &name)
{
    FileStat st;
    if (folder_->Stat(name, st) == 0)
        out.inFolder = Facts(st);
}

// One staged copy to its name in the folder. False when the user cancelled.
bool CopyRun::PlaceMove(Item &item, FileOutcome &out)
{
    for (;;) {
        const QByteArray &from = item.staged.isEmpty() ? item.have : item.staged;
        const int err = folder_->Rename(from, item.name, item.action == Action::Replace);
        if (err == 0)
            break;
        if (err != EEXIST) {
            if (IsLostVolumeError(err) && folder_->Lost()) {
                report_.result = CopyResult::DeviceLost;
                report_.error =
                    FileErrorText(QStringLiteral("Не удалось продолжить копирование в каталог"),
                                  destination_, folder_->Lost());
                return false;
            }
            // Back where it was, so that nothing waits in the staging folder.
            if (!item.staged.isEmpty())
                folder_->Rename(item.staged, item.have, false);
            out.result = FileResult::Failed;
            out.reason = FileErrorText(QStringLiteral("Не удалось переименовать файл"),
                                       Target(item.have), err);
            item.staged.clear();
            return true;
        }
        // The name appeared after the plan was made: the same question as then.
        FileStat dst;
        ClashQuestion q{Target(item.have), Facts(item.haveSt), Target(item.name), {}, {}};
        if (folder_->Stat(item.name, dst) == 0)
            q.targetFacts = Facts(dst);
        const bool answered = Settle(item, q, IsProtected(dst));
        if (!answered || item.action == Action::Skip || item.action == Action::Fail) {
            if (!item.staged.isEmpty())
                folder_->Rename(item.staged, item.have, false);
            item.staged.clear();
            out.result = item.action == Action::Fail ? FileResult::Failed : FileResult::Identical;
            out.reason = item.reason;
            if (out.result == FileResult::Identical) {
                out.target = Target(item.have);
                NoteInFolder(out, item.have);
            }
            return answered;
        }
    }
    const QByteArray staged = item.staged;
    item.staged.clear();
    NoteReplaced(item.name);
    if (!staged.isEmpty())
        PutAfterOthers(item, staged);
    // Some FAT drivers set the time on a rename; the copy keeps the one it was written with.
    if (kind_ != FileSystemKind::Ordinary)
        folder_->SetModified(item.name, item.haveSt.mtimeSec, item.haveSt.mtimeNsec);
    out.result = item.have == item.name ? FileResult::Identical : FileResult::Moved;
    out.from = item.have;
    out.target = Target(item.name);
    // On an ordinary disk a rename leaves the file as it was looked at: no second look at
    // each of thousands of renamed copies.
    if (kind_ == FileSystemKind::Ordinary && staged.isEmpty() && item.haveSt.ok)
        out.inFolder = Facts(item.haveSt);
    else
        NoteInFolder(out, item.name);
    return true;
}

// The renames to names that nothing holds, before any name is needed: their old names are
// then free for the copies and the staged files that come in list order.
void CopyRun::PlaceDirectMoves()
{
    for (int i = 0; i < items_.size() && !answers_.cancelled; ++i) {
        Item &item = items_[i];
        if (!item.direct)
            continue;
        BeforeFirstChange();
        if (!PlaceMove(item, report_.files[i]))
            answers_.cancelled = true;
        copying_.changed = true;
    }
}

// After a cancel or a lost file the staged copies still go to their names: a staging folder
// is no place to leave anything.
void CopyRun::PlaceLeftMoves()
{
    for (int i = 0; i < items_.size(); ++i) {
        Item &item = items_[i];
        if (item.staged.isEmpty() || report_.result == CopyResult::DeviceLost)
            continue;
        const ClashPolicy before = options_.clashes;
        options_.clashes = ClashPolicy::Fail; // nobody is asked after a cancel
        PlaceMove(item, report_.files[i]);
        options_.clashes = before;
    }
    if (moves_.staging && report_.result != CopyResult::DeviceLost)
        folder_->RemoveFolder(kStagingFolder);
}

void CopyRun::RemoveFiles()
{
    if (!options_.remove.isEmpty())
        BeforeFirstChange();
    // The files the list copies from or keeps, by identity: whatever name the plan gave for
    // removal (another case, another encoding, a second link), they stay.
    NeededFiles needed;
    for (const Item &item : items_) {
        needed.Add(item.st);
        if (!item.have.isEmpty())
            needed.Add(item.haveSt);
        if (item.action == Action::Keep && item.existing)
            needed.Add(*item.existing);
    }
    for (int i = 0; i < options_.remove.size(); ++i) {
        if (moves_.removed.contains(i))
            continue;
        const Removal &r = options_.remove[i];
        RemovalOutcome out{r.name, RemovalResult::Kept, {}};
        FileStat st;
        const int statErr = folder_->Stat(r.name, st);
        if (targets_.taken.contains(Key(r.name)) || (statErr == 0 && needed.Contains(st))) {
            // A listed file ends under this name: whatever is there now is what the list wants.
            out.reason = QStringLiteral("файл нужен списку");
        } else if (statErr == ENOENT) {
            out.reason = QStringLiteral("файла уже нет");
        } else if (statErr != 0) {
            out.reason =
                FileErrorText(QStringLiteral("Не удалось удалить файл"), Target(r.name), statErr);
            out.result = RemovalResult::Failed;
        } else if (!StillAsWritten(st, r.facts, kind_)) {
            out.reason = QStringLiteral("Файл ") + QuotedName(Target(r.name)) +
                         QStringLiteral(" изменился после того, как был записан, и оставлен");
        } else if (!Gated({FolderAct::Remove, r.name, {}})) {
            out.reason = QStringLiteral("Файл ") + QuotedName(Target(r.name)) +
                         QStringLiteral(" оставлен: удалять его не было согласия");
        } else if (const int err = folder_->Remove(r.name); err != 0) {
            out.reason =
                FileErrorText(QStringLiteral("Не удалось удалить файл"), Target(r.name), err);
            out.result = RemovalResult::Failed;
        } else {
            out.result = RemovalResult::Removed;
            copying_.changed = true;
        }
        moves_.removed.insert(i);
        report_.removals.append(out);
    }
}

} // namespace copyengine
