// The journal: the record written before the first change to the folder, with room kept after
// it for the playlist and the record, and again as files complete, so that a run killed half-way
// leaves the folder described.
#include "engine/CopyRun.h"

namespace copyengine {

// The journal, once, just before the first change, so that a run that ends up changing nothing
// (its one new file failed to convert) leaves the folder as it was, its record too.
void CopyRun::BeforeFirstChange()
{
    if (journal_.prepared)
        return;
    journal_.prepared = true;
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
    for (const Made *made : {&made_.playlist, &made_.record}) {
        if (!made->planned)
            continue;
        const qint64 slack = made == &made_.record ? 128 * (made->content.count('\n') + 1) : 0;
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
    const WriteOutcome w = copying_.writer->WriteContent(padded, name, true, always);
    copying_.changed = copying_.changed || w.status == WriteOutcome::Done;
    if (w.status == WriteOutcome::Done) {
        folder_->SetHidden(name, true);
        // Its size and time as written, so that the room is given back only while it is ours.
        journal_.textSize = room > 0 && folder_->Stat(name, journal_.written) == 0 &&
                                    journal_.written.size == padded.size()
                                ? content->size()
                                : -1;
    }
    journal_.wrote = journal_.wrote || w.status == WriteOutcome::Done;
    journal_.lastMs = took.elapsed();
    journal_.since.start();
}

// The journal again once a file is complete, so that a run killed later leaves it known as
// complete rather than begun: after every made (converted) file, which took long to make, and
// after plain copies at most every second or so, never for more than a twentieth of the time.
void CopyRun::JournalProgress(bool made)
{
    if (!journal_.wrote || answers_.cancelled)
        return;
    if (!made && journal_.since.elapsed() < qMax<qint64>(1000, 20 * journal_.lastMs))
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
    if (journal_.textSize >= 0 && folder_->Stat(name, now) == 0 &&
        now.size == journal_.written.size && now.mtimeSec == journal_.written.mtimeSec &&
        now.mtimeNsec == journal_.written.mtimeNsec)
        folder_->Truncate(name, journal_.textSize);
    journal_.textSize = -1;
}

} // namespace copyengine
