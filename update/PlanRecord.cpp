// The plan's record: the folder's record as a run leaves it (or, as a journal, before its
// changes), from the run's outcomes and what SurveyForRecord read of the disks at its end.
#include "engine/fs/FileRules.h"
#include "update/PlanParts.h"

#include <QSet>

#include <charconv>
#include <vector>

using namespace planparts;

namespace {

// The time the record keeps of a file: as the folder keeps it from one mount to the next.
void KeepTime(const FileFacts &facts, FileSystemKind kind, qint64 &sec, qint64 &nsec)
{
    const FileFacts kept = KeptFacts(facts, kind);
    sec = kept.mtimeSec;
    nsec = kept.mtimeNsec;
}

// A recorded id with the identity the source has now: the id itself (no new text for each of
// thousands of kept copies) when that has not changed.
QByteArray WithIdentity(const QByteArray &id, const FileStat &st)
{
    char now[48]; // two 20-digit numbers and their colons
    qsizetype length = 0;
    for (const quint64 part : {st.device, st.inode}) {
        length = std::to_chars(now + length, now + sizeof now - 1, part).ptr - now;
        now[length++] = ':';
    }
    const QByteArrayView identity(now, length);
    const qsizetype digest = id.lastIndexOf(':') + 1;
    if (QByteArrayView(id).first(digest) == identity)
        return id;
    return identity.toByteArray() + QByteArrayView(id).sliced(digest);
}

} // namespace

QByteArray FolderPlan::RecordedMeasure(qsizetype j) const
{
    if (!record_ || j < 0 || j >= sources_.size())
        return {};
    const FileStat &st = sourceStats_[j];
    for (const int k : measured_.value(sources_[j])) {
        const RecordedFile &f = record_->files[k];
        if (st.ok && f.sourceSize == st.size && f.sourceMtimeSec == st.mtimeSec &&
            f.sourceMtimeNsec == st.mtimeNsec)
            return f.measure;
    }
    return {};
}

namespace {

// The outcome's file is in the folder: a planned copy still to be written has no facts yet.
bool Made(const FileOutcome &o)
{
    return o.inFolder.size > 0 || o.inFolder.mtimeSec != 0;
}

} // namespace

// A kept copy's source that has the bytes it had when the record named it: its id is the one
// recorded, and its digest is not read again.
const RecordedFile *FolderPlan::SameSource(qsizetype j) const
{
    const FileStat &st = sourceStats_[j];
    const RecordedFile *was = matched_[j] >= 0 ? &record_->files[matched_[j]] : nullptr;
    return was && st.ok && !was->sourceId.isEmpty() && was->sourceSize == st.size &&
                   was->sourceMtimeSec == st.mtimeSec && was->sourceMtimeNsec == st.mtimeNsec
               ? was
               : nullptr;
}

RecordedFile FolderPlan::RecordLine(qsizetype j, const FileOutcome &out, const QByteArray &name,
                                    bool journal, const QByteArray &sourceId) const
{
    RecordedFile f;
    f.name = name;
    f.size = out.inFolder.size;
    KeepTime(out.inFolder, kind_, f.mtimeSec, f.mtimeNsec);
    f.playlist = playlistKey_;
    f.source = sources_[j];
    f.settings = SettingsOf(j);
    f.measure = request_.measures ? request_.measures->Get(sources_[j]) : QByteArray();
    if (f.measure.isEmpty())
        f.measure = RecordedMeasure(j);
    const FileStat &st = sourceStats_[j];
    const RecordedFile *was = matched_[j] >= 0 ? &record_->files[matched_[j]] : nullptr;
    if (st.ok) {
        f.sourceSize = st.size;
        f.sourceMtimeSec = st.mtimeSec;
        f.sourceMtimeNsec = st.mtimeNsec;
        // The id of a new copy's source is read once the copy is made, not while the copy is
        // only being planned.
        if (const RecordedFile *same = SameSource(j); same && out.result != FileResult::Copied)
            f.sourceId = WithIdentity(same->sourceId, st);
        else if (!journal && Made(out))
            f.sourceId = sourceId;
    } else if (was) {
        // Not there today: the identity it had when it was copied.
        f.sourceId = was->sourceId;
        f.sourceSize = was->sourceSize;
        f.sourceMtimeSec = was->sourceMtimeSec;
        f.sourceMtimeNsec = was->sourceMtimeNsec;
    }
    return f;
}

RecordSurveyRequest FolderPlan::RecordNeeds(const QList<FileOutcome> &files) const
{
    RecordSurveyRequest need;
    need.folder = request_.folder;
    for (qsizetype j = 0; j < sources_.size() && j < files.size(); ++j) {
        const FileOutcome &o = files[j];
        if (!sourceStats_[j].ok || !Made(o) || o.result == FileResult::Duplicate ||
            survey_.sourceIds.contains(listed_[j]) ||
            (o.result != FileResult::Copied && SameSource(j)))
            continue;
        need.copied.append(j);
        need.paths.append(sources_[j]);
        need.stats.append(sourceStats_[j]);
    }
    // This list's files that no entry keeps and that the record may keep as they were (Compose):
    // an unchanged list has none, and nothing is looked at.
    if (record_) {
        const std::vector<char> failed = CopiesOfFailedEntries(files);
        for (qsizetype k = 0; k < record_->files.size(); ++k) {
            const Located &l = located_[size_t(k)];
            const bool left = LeftOver(k) || (failed[size_t(k)] && l.found);
            if (left && (l.unchanged || l.pending))
                need.names.append(l.at);
        }
    }
    return need;
}

// Per record entry: the copy of a listed entry whose work failed, which stays where it is.
std::vector<char> FolderPlan::CopiesOfFailedEntries(const QList<FileOutcome> &files) const
{
    std::vector<char> failed(size_t(record_ ? record_->files.size() : 0), 0);
    for (qsizetype j = 0; j < qsizetype(matched_.size()) && j < files.size(); ++j) {
        if (matched_[j] >= 0 && files[j].result == FileResult::Failed)
            failed[size_t(matched_[j])] = 1;
    }
    return failed;
}

std::optional<QByteArray> FolderPlan::RecordText(const QList<FileOutcome> &files,
                                                 const RecordSurvey &now) const
{
    return Compose(files, &now);
}

std::optional<QByteArray> FolderPlan::JournalText(const QList<FileOutcome> &files) const
{
    return Compose(files, nullptr);
}

// The record after a run, or (journal) before its changes: the other playlists' files as
// they were, this playlist's files as the run leaves them, then its leftovers and its playlist.
std::optional<QByteArray> FolderPlan::Compose(const QList<FileOutcome> &files,
                                              const RecordSurvey *now) const
{
    const bool journal = now == nullptr;
    QList<RecordedFile> others, ours;
    QSet<QByteArray> written, ourNames, othersNames;
    ours.reserve(sources_.size() + 1);
    written.reserve(sources_.size());
    ourNames.reserve(sources_.size());
    for (qsizetype j = 0; j < sources_.size() && j < files.size(); ++j) {
        const FileOutcome &o = files[j];
        if (o.result == FileResult::Copied || o.result == FileResult::Moved)
            written.insert(NameInFolder(o));
    }
    if (record_) {
        for (qsizetype k = 0; k < record_->files.size(); ++k) {
            const RecordedFile &f = record_->files[k];
            const Located &l = located_[size_t(k)];
            if (ofThisList_[size_t(k)] || !l.found || !l.unchanged || written.contains(l.at))
                continue;
            RecordedFile kept = f;
            kept.name = l.at;
            others.append(kept);
            othersNames.insert(l.at);
        }
    }
    for (qsizetype j = 0; j < sources_.size() && j < files.size(); ++j) {
        const FileOutcome &o = files[j];
        const QByteArray name = NameInFolder(o);
        if (name.isEmpty() || o.result == FileResult::Duplicate || ourNames.contains(name))
            continue;
        const bool ownCopy = o.result == FileResult::Copied || o.result == FileResult::Moved ||
                             !have_[j].name.isEmpty() || othersNames.contains(name) ||
                             ownNames_.contains(name);
        if (!ownCopy)
            continue; // a file of the same content that someone else put there
        const auto read = survey_.sourceIds.constFind(listed_[j]);
        const QByteArray id = read != survey_.sourceIds.cend() ? *read
                              : journal                        ? QByteArray()
                                                               : now->sourceIds.value(j);
        RecordedFile f = RecordLine(j, o, name, journal, id);
        // A copy already complete when the journal is written again is recorded as it is.
        const bool complete = o.inFolder.size > 0 || o.inFolder.mtimeSec != 0;
        if (journal && o.result == FileResult::Copied && !complete) {
            f.size = -1; // begun, maybe not finished
            f.mtimeSec = f.mtimeNsec = 0;
        }
        if (journal && o.result == FileResult::Moved)
            f.otherNames.append(o.from);
        // Also a copy that goes round the staging folder under its own name, for the order.
        if (journal && (o.result == FileResult::Moved || o.result == FileResult::Identical) &&
            !o.staged.isEmpty())
            f.otherNames.append(o.staged);
        ours.append(std::move(f));
        ourNames.insert(name);
    }
    // This playlist's files that no entry keeps: those still there as written stay recorded
    // (a removal that failed, or a plain copy, which removes nothing). So does a copy whose
    // entry failed (a rename another program refused): it is where it was, for the next run.
    std::optional<RecordedFile> oldPlaylist;
    if (record_) {
        const std::vector<char> failed = CopiesOfFailedEntries(files);
        for (qsizetype k = 0; k < record_->files.size(); ++k) {
            const RecordedFile &f = record_->files[k];
            const Located &l = located_[size_t(k)];
            const bool left = LeftOver(k) || (failed[size_t(k)] && l.found);
            if (!left || ourNames.contains(l.at) || (!l.unchanged && !l.pending))
                continue;
            if (now && now->opened && !now->files.value(l.at).SameFile(l.st))
                continue; // removed, or replaced by the run
            if (mayRemove_ && othersNames.contains(l.at) && f.kind == RecordedFile::Copy)
                continue; // left to the other playlist that also lists it
            RecordedFile kept = f;
            kept.name = l.at;
            kept.otherNames.clear();
            if (f.kind == RecordedFile::Playlist)
                oldPlaylist = kept;
            else
                ours.append(kept);
        }
    }
    const FileOutcome *playlist = files.size() > sources_.size() ? &files.last() : nullptr;
    if (!journal && playlist &&
        (playlist->result == FileResult::Copied || (playlist->result == FileResult::Identical &&
                                                    ownNames_.contains(NameInFolder(*playlist))))) {
        RecordedFile p;
        p.kind = RecordedFile::Playlist;
        p.name = NameInFolder(*playlist);
        p.size = playlist->inFolder.size;
        KeepTime(playlist->inFolder, kind_, p.mtimeSec, p.mtimeNsec);
        p.playlist = playlistKey_;
        ours.append(p);
    } else if (oldPlaylist && !ourNames.contains(oldPlaylist->name)) {
        ours.append(*oldPlaylist);
    }
    FolderRecord record;
    record.files = std::move(others);
    record.files.append(std::move(ours));
    if (record.files.isEmpty() && !record_)
        return std::nullopt; // nothing of ours here: no record to keep
    return record.Text();
}
