// The order of the folder's entries on FAT and exFAT, which players play in: placeholders fill
// the gaps of a FAT directory so that what is put in place comes after every entry that stands,
// and on exFAT the playlist and the program's own copies wait aside while the list comes back.
#include "core/ErrorText.h"
#include "engine/CopyRun.h"

#include <cerrno>
#include <unistd.h>

namespace copyengine {

namespace {

// A hidden temporary name of this run, of the writer's own form, so that a run killed meanwhile
// leaves the file for the next one to remove. The writer numbers its names from 1: 0 is free
// for the playlist, and a copy's numbers lie far above the writer's own.
QByteArray AsideName(qint64 number)
{
    return ".listhauler-" + QByteArray::number(getpid()) + '-' + QByteArray::number(number) +
           ".tmp";
}

QByteArray AsideInStaging(qint64 number)
{
    return QByteArray(kStagingFolder) + '/' + AsideName(number);
}

} // namespace

// A visible entry that the list's files must come after: someone else's file, or one of the
// list's own already in place. Hidden names, placeholders, files about to be removed and the
// playlist (written after the files) do not count.
bool CopyRun::Stands(const QByteArray &name) const
{
    if (name.startsWith('.') || PlaceholderOwner(name) != 0)
        return false;
    const QByteArray key = Key(name);
    if (made_.playlist.planned && key == Key(made_.playlist.item.name))
        return false;
    const auto removal = moves_.removals.constFind(key);
    return removal == moves_.removals.cend() || moves_.removed.contains(*removal);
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
    if (fatOrder_.gapsFailed)
        return;
    fatOrder_.gapsFailed = true; // until a placeholder lands where it should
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
        if (listed != fatOrder_.placeholders.mid(fatOrder_.placeholders.size() - listed.size()))
            return;
        if (landed) {
            fatOrder_.gapsFailed = false;
            return;
        }
        // No more gaps than slots before that entry: a long name takes at most 21.
        if (limit < 0)
            limit = 21 * (last + 1) + 16;
        for (int k = 0; k < batch; ++k) {
            if (made.size() >= limit || fatOrder_.placeholderNumber >= 36 * 36 * 36)
                return;
            const QByteArray name = PlaceholderName(getpid(), fatOrder_.placeholderNumber++);
            if (copying_.writer->WriteContent({}, name, false, always).status != WriteOutcome::Done)
                return;
            fatOrder_.placeholders.append(name);
            made.insert(name);
        }
    }
}

// A copy put back into a gap before an entry that stands goes round once more: to the
// staging folder (where the journal names it), the gaps filled, and back after them all.
void CopyRun::PutAfterOthers(Item &item, const QByteArray &staged)
{
    if (!fatOrder_.fillGaps || fatOrder_.gapsFailed || StandsLast(item.name) ||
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
    if (!fatOrder_.fillGaps || fatOrder_.gapsFailed || out.result != FileResult::Copied ||
        StandsLast(item.name))
        return;
    // Far above the writer's own numbers in the same folder.
    const QByteArray aside = AsideInStaging(900000000 + index);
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
    if (!fatOrder_.fillGaps || fatOrder_.gapsFailed)
        return;
    const QByteArray &name = made.item.name;
    FileStat st;
    if (folder_->Stat(name, st) == 0) {
        if (!made.file->own || (same && StandsLast(name)))
            return;
        // The writer numbers its temporary names from 1: 0 is free for this one.
        aside = AsideName(0);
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
    if (kind_ != FileSystemKind::ExFat || !moves_.staging || !made_.playlist.planned ||
        !made_.playlist.file || !made_.playlist.file->own)
        return;
    FileStat st;
    if (folder_->Stat(made_.playlist.item.name, st) != 0 || !st.regular)
        return;
    // A temporary name of this run: a run killed meanwhile leaves it for the next to remove.
    const QByteArray aside = AsideInStaging(0);
    if (folder_->Rename(made_.playlist.item.name, aside, false) == 0)
        fatOrder_.playlistAside = aside;
}

// exFAT, the same for the program's own copies that are to be written again under their
// names: each waits aside under a temporary name until its new copy is complete (a run killed
// meanwhile leaves it for the next run to remove, and that run writes it again), so that the
// list's files come back into one run of free room in the folder's directory, in list order.
void CopyRun::SetReplacedAside()
{
    if (kind_ != FileSystemKind::ExFat || !moves_.staging)
        return;
    for (int i = 0; i < items_.size(); ++i) {
        const Item &item = items_[i];
        FileStat st;
        if (item.action != Action::Replace || item.move ||
            !targets_.ownKeys.contains(Key(item.name)) || folder_->Stat(item.name, st) != 0 ||
            !st.regular)
            continue;
        const QByteArray aside = AsideInStaging(900000000 + i);
        if (folder_->Rename(item.name, aside, false) == 0)
            fatOrder_.replacedAside.insert(i, aside);
    }
}

// A copy set aside: gone once its new copy is in place, back under its name otherwise.
void CopyRun::PutReplacedBack(int index, bool written)
{
    const QByteArray aside = fatOrder_.replacedAside.take(index);
    if (aside.isEmpty())
        return;
    if (written || folder_->Rename(aside, items_[index].name, false) != 0)
        folder_->Remove(aside);
}

// The playlist set aside goes back where nothing else took its name.
void CopyRun::PutPlaylistBack(bool written)
{
    if (fatOrder_.playlistAside.isEmpty())
        return;
    if (written || folder_->Rename(fatOrder_.playlistAside, made_.playlist.item.name, false) != 0)
        folder_->Remove(fatOrder_.playlistAside);
    fatOrder_.playlistAside.clear();
}

void CopyRun::RemovePlaceholders()
{
    for (const QByteArray &name : std::as_const(fatOrder_.placeholders))
        folder_->Remove(name);
    fatOrder_.placeholders.clear();
}

} // namespace copyengine
