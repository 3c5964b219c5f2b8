// An update's steps around the listed files: copies already in the folder renamed to their
// new names through a staging sub-folder (so that names can chain or swap, and on FAT come
// back in list order without their data being written again), and files removed once the
// new ones are in place.
#include "core/DisplayText.h"
#include "core/ErrorText.h"
#include "engine/CopyRun.h"
#include "engine/FileSystemKind.h"
#include "engine/fs/FileRules.h"

#include <cerrno>
#include <unistd.h>

namespace copyengine {

// A name the plan itself clears: a file to be removed, or one of the program's own that may
// be replaced. The listed file then replaces it without a question.
bool CopyRun::ClearedByPlan(const QByteArray &key, const FileStat &dst, Item &item)
{
    const auto removal = removals_.constFind(key);
    const bool cleared = (removal != removals_.cend() &&
                          StillAsWritten(dst, options_.remove[*removal].facts, kind_)) ||
                         ownKeys_.contains(key);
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
        fillGaps_ = fillGaps_ || (!item.staged.isEmpty() && kind_ == FileSystemKind::Fat);
    }
}

// The journal, once, just before the first change, so that a run that ends up changing nothing
// (its one new file failed to convert) leaves the folder as it was, its record too.
void CopyRun::BeforeFirstChange()
{
    if (prepared_)
        return;
    prepared_ = true;
    WriteJournal();
}

// The bytes the playlist and the record may need at the end, in whole blocks: the record's
// sizes, times and source ids are known only once the files are written, so room for the
// longest of them on every line, and a block for the folder's own growth.
qint64 CopyRun::RoomForMadeFiles() const
{
    qint64 available = 0, block = 0;
    if (folder_->FreeSpace(available, block) != 0 || block <= 0)
        return 0;
    qint64 bytes = 0;
    for (const Made *made : {&playlist_, &record_}) {
        if (!made->planned)
            continue;
        const qint64 slack = made == &record_ ? 128 * (made->content.count('\n') + 1) : 0;
        bytes += (made->content.size() + slack + block - 1) / block * block + block;
    }
    return bytes;
}

// The journal is written with the room for the playlist and the record after it (a comment
// line, which a reader skips), and cut back to its text just before those are written: a disk
// that the listed files fill still has that room, so the record names every file completed.
void CopyRun::WriteJournal()
{
    if (!options_.record || !options_.record->journal || !ChangesFolder())
        return;
    WriteJournalOf(PlannedOutcomes());
}

void CopyRun::WriteJournalOf(const QList<FileOutcome> &outcomes)
{
    QElapsedTimer took;
    took.start();
    std::optional<QByteArray> content = options_.record->journal(outcomes);
    if (!content)
        return;
    if (options_.record->refresh)
        content = options_.record->refresh(*content);
    const qint64 room = RoomForMadeFiles();
    QByteArray padded = *content;
    if (room > 0)
        padded += '#' + QByteArray(room, ' ') + '\n';
    const auto always = [](qint64) { return true; };
    // A journal that cannot be written changes nothing: the run still does what it planned,
    // and the record at its end says what it did.
    const QByteArray name = FolderName(options_.record->name, kind_, NameOwner::Program);
    const WriteOutcome w = writer_->WriteContent(padded, name, true, always);
    changed_ = changed_ || w.status == WriteOutcome::Done;
    if (w.status == WriteOutcome::Done) {
        folder_->SetHidden(name, true);
        // Its size and time as written, so that the room is given back only while it is ours.
        journalText_ =
            room > 0 && folder_->Stat(name, journal_) == 0 && journal_.size == padded.size()
                ? content->size()
                : -1;
    }
    journaled_ = journaled_ || w.status == WriteOutcome::Done;
    journalMs_ = took.elapsed();
    sinceJournal_.start();
}

// The journal again once a file is complete, so that a run killed later leaves it known as
// complete rather than begun: after every made (converted) file, which took long to make, and
// after plain copies at most every second or so, never for more than a twentieth of the time.
void CopyRun::JournalProgress(bool made)
{
    if (!journaled_ || cancelled_)
        return;
    if (!made && sinceJournal_.elapsed() < qMax<qint64>(1000, 20 * journalMs_))
        return;
    QList<FileOutcome> outcomes = PlannedOutcomes();
    for (int i = 0; i < outcomes.size() && i < report_.files.size(); ++i) {
        if (report_.files[i].result != FileResult::NotCopied)
            outcomes[i] = report_.files[i];
    }
    WriteJournalOf(outcomes);
}

// Gives the journal's room back to the made files; a record that another program has written
// over the journal meanwhile is that program's, and stays whole.
void CopyRun::ReleaseRoom()
{
    const QByteArray name = options_.record
                                ? FolderName(options_.record->name, kind_, NameOwner::Program)
                                : QByteArray();
    FileStat now;
    // By its size and time, not its inode: the FAT order's moves may give it another.
    if (journalText_ >= 0 && folder_->Stat(name, now) == 0 && now.size == journal_.size &&
        now.mtimeSec == journal_.mtimeSec && now.mtimeNsec == journal_.mtimeNsec)
        folder_->Truncate(name, journalText_);
    journalText_ = -1;
}

void CopyRun::StageMoves()
{
    for (Item &item : items_) {
        if (item.staged.isEmpty() || cancelled_)
            continue;
        BeforeFirstChange();
        if (!staging_) {
            const int err = folder_->MakeFolder(kStagingFolder);
            staging_ = err == 0 || err == EEXIST;
        }
        const int err = staging_ ? folder_->Rename(item.have, item.staged, false) : EIO;
        changed_ = changed_ || err == 0;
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
    const auto removal = removals_.constFind(Key(item.name));
    if (removal != removals_.cend() && !removed_.contains(*removal)) {
        removed_.insert(*removal);
        report_.removals.append({options_.remove[*removal].name, RemovalResult::Removed, {}});
    }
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
    for (int i = 0; i < items_.size() && !cancelled_; ++i) {
        Item &item = items_[i];
        if (!item.direct)
            continue;
        BeforeFirstChange();
        if (!PlaceMove(item, report_.files[i]))
            cancelled_ = true;
        changed_ = true;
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
    if (staging_ && report_.result != CopyResult::DeviceLost)
        folder_->RemoveFolder(kStagingFolder);
}

// A visible entry that the list's files must come after: someone else's file, or one of the
// list's own already in place. Hidden names, placeholders, files about to be removed and the
// playlist (written after the files) do not count.
bool CopyRun::Stands(const QByteArray &name) const
{
    if (name.startsWith('.') || PlaceholderOwner(name) != 0)
        return false;
    const QByteArray key = Key(name);
    if (playlist_.planned && key == Key(playlist_.item.name))
        return false;
    const auto removal = removals_.constFind(key);
    return removal == removals_.cend() || removed_.contains(*removal);
}

// The index in `names` of the last entry that stands, `except` aside; -1 when none does.
int CopyRun::LastStanding(const QList<QByteArray> &names, const QByteArray &except) const
{
    const QByteArray exceptKey = except.isEmpty() ? QByteArray() : Key(except);
    for (int i = int(names.size()) - 1; i >= 0; --i) {
        if (Stands(names[i]) && (exceptKey.isEmpty() || Key(names[i]) != exceptKey))
            return i;
    }
    return -1;
}

// True unless the folder lists `name` before an entry that stands.
bool CopyRun::StandsLast(const QByteArray &name) const
{
    int err = 0;
    const QList<QByteArray> names = folder_->Names(err);
    const QByteArray key = Key(name);
    int at = -1;
    for (int i = 0; i < names.size() && at < 0; ++i) {
        if (Key(names[i]) == key)
            at = i;
    }
    return err != 0 || at < 0 || at > LastStanding(names, name);
}

// A FAT driver gives a new entry the first gap of free slots that fits it, and the folder's
// listing is its order on the device. Placeholders with the shortest of names go into the
// gaps, a few at a time, until one lands after the last entry that stands: whatever is made next
// comes after them all. Given up for the rest of the run when that cannot be done (a full root
// folder).
void CopyRun::FillGaps()
{
    if (gapsFailed_)
        return;
    gapsFailed_ = true; // until a placeholder lands where it should
    const auto always = [](qint64) { return true; };
    QSet<QByteArray> made;
    int limit = -1;
    for (int batch = 1;; batch = qMin(batch * 2, 16)) {
        int err = 0;
        const QList<QByteArray> names = folder_->Names(err);
        if (err != 0)
            return;
        const int last = LastStanding(names, {});
        bool landed = last < 0;
        for (int i = last + 1; i < names.size() && !landed; ++i)
            landed = made.contains(names[i].toUpper());
        // Each placeholder takes the first gap, so they are listed in the order they were made;
        // a listing that shows otherwise is not the order on the device.
        QList<QByteArray> listed;
        for (const QByteArray &n : names) {
            if (made.contains(n.toUpper()))
                listed.append(n.toUpper());
        }
        if (listed != placeholders_.mid(placeholders_.size() - listed.size()))
            return;
        if (landed) {
            gapsFailed_ = false;
            return;
        }
        // No more gaps than slots before that entry: a long name takes at most 21.
        if (limit < 0)
            limit = 21 * (last + 1) + 16;
        for (int k = 0; k < batch; ++k) {
            if (made.size() >= limit || placeholderNumber_ >= 36 * 36 * 36)
                return;
            const QByteArray name = PlaceholderName(getpid(), placeholderNumber_++);
            if (writer_->WriteContent({}, name, false, always).status != WriteOutcome::Done)
                return;
            placeholders_.append(name);
            made.insert(name);
        }
    }
}

// A copy put back into a gap before an entry that stands goes round once more: to the
// staging folder (where the journal names it), the gaps filled, and back after them all.
void CopyRun::PutAfterOthers(Item &item, const QByteArray &staged)
{
    if (!fillGaps_ || gapsFailed_ || StandsLast(item.name) ||
        folder_->Rename(item.name, staged, false) != 0)
        return;
    FillGaps();
    if (folder_->Rename(staged, item.name, false) != 0)
        item.staged = staged; // PlaceLeftMoves tries again, and reports it
}

// The same for a file just written: a copy written again under its old name takes the slot
// the old one had, before the files already put in place. It goes round under a temporary
// name, which a run killed meanwhile leaves for the next one to remove (its copy is then made
// again). A round that fails to come back fails the file.
void CopyRun::PutWrittenAfterOthers(Item &item, FileOutcome &out, int index)
{
    if (!fillGaps_ || gapsFailed_ || out.result != FileResult::Copied || StandsLast(item.name))
        return;
    // Far above the writer's own numbers in the same folder.
    const QByteArray aside = QByteArray(kStagingFolder) + "/.listhauler-" +
                             QByteArray::number(getpid()) + '-' +
                             QByteArray::number(900000000 + index) + ".tmp";
    if (const int made = folder_->MakeFolder(kStagingFolder); made != 0 && made != EEXIST)
        return;
    if (folder_->Rename(item.name, aside, false) != 0)
        return;
    FillGaps();
    if (const int err = folder_->Rename(aside, item.name, false); err != 0) {
        folder_->Remove(aside);
        out.result = FileResult::Failed;
        out.reason =
            FileErrorText(QStringLiteral("Не удалось переименовать файл"), Target(aside), err);
        return;
    }
    NoteInFolder(out, item.name);
}

// The playlist after the files put back. One of the program's own that is to change, or that
// stands before any of them, is set aside under a hidden temporary name (the next run removes
// it if this one is killed): written over, its new entry would take the first gap that fits,
// its own slot too. Written again once the gaps are filled; `aside` is that name, to put back
// if the write fails.
void CopyRun::PlaylistAfterOthers(Made &made, bool same, QByteArray &aside)
{
    if (!fillGaps_ || gapsFailed_)
        return;
    const QByteArray &name = made.item.name;
    FileStat st;
    if (folder_->Stat(name, st) == 0) {
        if (!made.file->own || (same && StandsLast(name)))
            return;
        // The writer numbers its temporary names from 1: 0 is free for this one.
        aside = ".listhauler-" + QByteArray::number(getpid()) + "-0.tmp";
        if (folder_->Rename(name, aside, false) != 0) {
            aside.clear();
            return;
        }
    }
    FillGaps();
}

// exFAT: once the copies that stay wait in the staging folder, the playlist waits there too,
// so that the list's files come back into the room it had as well, before anything of the
// user's after it (exfat-fuse's listing cannot tell where an entry lands, so FAT's fill has
// nothing to go by). Written again after them; put back if it is not.
void CopyRun::SetPlaylistAside()
{
    if (kind_ != FileSystemKind::ExFat || !staging_ || !playlist_.planned || !playlist_.file ||
        !playlist_.file->own)
        return;
    FileStat st;
    if (folder_->Stat(playlist_.item.name, st) != 0 || !st.regular)
        return;
    // A temporary name of this run: a run killed meanwhile leaves it for the next to remove.
    const QByteArray aside =
        QByteArray(kStagingFolder) + "/.listhauler-" + QByteArray::number(getpid()) + "-0.tmp";
    if (folder_->Rename(playlist_.item.name, aside, false) == 0)
        playlistAside_ = aside;
}

// exFAT, the same for the program's own copies that are to be written again under their
// names: each waits aside under a temporary name until its new copy is complete (a run killed
// meanwhile leaves it for the next run to remove, and that run writes it again), so that the
// list's files come back into one run of free room in the folder's directory, in list order.
void CopyRun::SetReplacedAside()
{
    if (kind_ != FileSystemKind::ExFat || !staging_)
        return;
    for (int i = 0; i < items_.size(); ++i) {
        const Item &item = items_[i];
        FileStat st;
        if (item.action != Action::Replace || item.move || !ownKeys_.contains(Key(item.name)) ||
            folder_->Stat(item.name, st) != 0 || !st.regular)
            continue;
        const QByteArray aside = QByteArray(kStagingFolder) + "/.listhauler-" +
                                 QByteArray::number(getpid()) + '-' +
                                 QByteArray::number(900000000 + i) + ".tmp";
        if (folder_->Rename(item.name, aside, false) == 0)
            replacedAside_.insert(i, aside);
    }
}

// A copy set aside: gone once its new copy is in place, back under its name otherwise.
void CopyRun::PutReplacedBack(int index, bool written)
{
    const QByteArray aside = replacedAside_.take(index);
    if (aside.isEmpty())
        return;
    if (written || folder_->Rename(aside, items_[index].name, false) != 0)
        folder_->Remove(aside);
}

// The playlist set aside goes back where nothing else took its name.
void CopyRun::PutPlaylistBack(bool written)
{
    if (playlistAside_.isEmpty())
        return;
    if (written || folder_->Rename(playlistAside_, playlist_.item.name, false) != 0)
        folder_->Remove(playlistAside_);
    playlistAside_.clear();
}

void CopyRun::RemovePlaceholders()
{
    for (const QByteArray &name : std::as_const(placeholders_))
        folder_->Remove(name);
    placeholders_.clear();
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
        if (removed_.contains(i))
            continue;
        const Removal &r = options_.remove[i];
        RemovalOutcome out{r.name, RemovalResult::Kept, {}};
        FileStat st;
        const int statErr = folder_->Stat(r.name, st);
        if (taken_.contains(Key(r.name)) || (statErr == 0 && needed.Contains(st))) {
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
            changed_ = true;
        }
        removed_.insert(i);
        report_.removals.append(out);
    }
}

} // namespace copyengine
