// The made file: its content comes from what became of the listed files, so it is planned
// once they are (with the outcomes that the plan promises) and written after them.
#include "core/ErrorText.h"
#include "engine/CopyRun.h"

#include <cerrno>
#include <ctime>

namespace copyengine {

namespace {

// True when the folder's entry `name` is a regular file holding exactly `content`.
bool SameContent(const Folder &folder, const QByteArray &name, const QByteArray &content)
{
    QByteArray there;
    return folder.Read(name, content.size(), there) == 0 && there == content;
}

} // namespace

bool CopyRun::IsProtected(const FileStat &dst) const
{
    if (sourceFiles_.contains(qMakePair(dst.device, dst.inode)))
        return true;
    FileStat origin;
    return options_.madeFile && !options_.madeFile->origin.isEmpty() &&
           StatPath(options_.madeFile->origin, origin) == 0 && origin.SameFile(dst);
}

QList<FileOutcome> CopyRun::PlannedOutcomes() const
{
    QList<FileOutcome> planned = report_.files;
    for (int i = 0; i < items_.size(); ++i) {
        const Item &item = items_[i];
        FileOutcome &out = planned[i];
        out.result = UnwrittenResult(item.action).value_or(FileResult::Copied);
        if (item.move && out.result == FileResult::Copied)
            out.result = item.have == item.name ? FileResult::Identical : FileResult::Moved;
        if (out.result == FileResult::Copied || out.result == FileResult::Identical ||
            out.result == FileResult::Moved)
            out.target = Target(item.name);
        else if (out.result == FileResult::Duplicate && item.first >= 0)
            out.target = planned[item.first].target;
        if (!item.have.isEmpty()) {
            out.from = item.have;
            out.staged = item.staged;
            // A file still to be written has no facts yet: the journal marks it begun.
            if (out.result != FileResult::Copied)
                out.inFolder = Facts(item.haveSt);
        } else if (item.existing && out.result == FileResult::Identical) {
            out.inFolder = Facts(*item.existing);
        }
    }
    return planned;
}

// Plans a made file as one more listed file: its name under the folder's rules, a clash
// with a listed file or with a different file already there settled by the same question
// (the program's own files are replaced without one), a file of the same bytes left as it is.
// False when the user cancelled.
bool CopyRun::PlanMadeFile(Made &made, std::optional<FileOutcome> &outcome,
                           const QList<FileOutcome> &planned)
{
    if (!made.file || !made.file->make)
        return true;
    const std::optional<QByteArray> content = made.file->make(planned);
    if (!content)
        return true;
    made.content = *content;
    made.plannedFrom = planned;
    Item &item = made.item;
    item.named = true;
    item.name = FolderName(made.file->name, kind_, NameOwner::Program);
    item.source = item.name;
    item.statOk = true;
    item.st.ok = item.st.regular = true;
    item.st.size = made.content.size();
    item.st.mtimeSec = time(nullptr);
    outcome = FileOutcome{item.name, {}, FileResult::NotCopied, {}, {}, {}, {}};

    const QByteArray key = Key(item.name);
    ClashQuestion q{item.name, Facts(item.st), Target(item.name), {}, {}};
    bool clash = false, targetIsSource = false;
    FileStat dst;
    if (taken_.contains(key)) {
        clash = true;
        q.earlierSource = taken_.value(key);
        FileStat other;
        if (StatPath(q.earlierSource, other) == 0)
            q.targetFacts = Facts(other);
        targetIsSource = true; // a listed file is never replaced by a made one
    } else if (made.file->own) {
        // Written over whatever of its own is there, also a journal written meanwhile.
        item.action =
            folder_->Stat(item.name, dst) == 0 && SameContent(*folder_, item.name, made.content)
                ? Action::Keep
                : Action::Replace;
    } else if (folder_->Stat(item.name, dst) == 0) {
        if (SameContent(*folder_, item.name, made.content)) {
            item.action = Action::Keep;
        } else {
            clash = true;
            q.targetFacts = Facts(dst);
            targetIsSource = IsProtected(dst);
        }
    }
    if (clash && !Settle(item, q, targetIsSource))
        return false;
    made.planned = true;
    taken_.insert(key, item.source);
    return true;
}

bool CopyRun::PlanMadeFiles()
{
    playlist_.file = options_.madeFile ? &*options_.madeFile : nullptr;
    record_.file = options_.record ? &*options_.record : nullptr;
    QList<FileOutcome> planned = PlannedOutcomes();
    if (!PlanMadeFile(playlist_, report_.madeFile, planned))
        return false;
    if (report_.madeFile) {
        FileOutcome made = *report_.madeFile;
        made.result = UnwrittenResult(playlist_.item.action).value_or(FileResult::Copied);
        made.target = Target(playlist_.item.name);
        planned.append(made);
    }
    return PlanMadeFile(record_, report_.record, planned);
}

// Makes the content again from the outcomes of the run and writes it. Left alone when a file
// of those bytes is there already, even if the plan had promised other content.
void CopyRun::WriteMadeFile(Made &made, std::optional<FileOutcome> &outcome,
                            const QList<FileOutcome> &files)
{
    if (!made.planned)
        return;
    Item &item = made.item;
    FileOutcome &out = *outcome;
    // A run that went as planned and removed nothing (an unchanged update) has the content the
    // plan made: a record of many thousand files is not made twice.
    std::optional<QByteArray> content = files == made.plannedFrom && options_.remove.isEmpty()
                                            ? made.content
                                            : made.file->make(files);
    if (content && made.file->refresh)
        content = made.file->refresh(*content);
    if (!content) {
        outcome.reset(); // nothing to list
        return;
    }
    out.reason = item.reason;
    if (item.action == Action::Skip || item.action == Action::Fail) {
        out.result = item.action == Action::Skip ? FileResult::Skipped : FileResult::Failed;
        return;
    }
    QByteArray aside;
    if (&made == &playlist_)
        PlaylistAfterOthers(made, SameContent(*folder_, item.name, *content), aside);
    if (SameContent(*folder_, item.name, *content)) {
        out.result = FileResult::Identical;
        out.target = Target(item.name);
        NoteInFolder(out, item.name);
        return;
    }
    // A file the plan left as it was, now to be different: only with the user's agreement,
    // unless it is the program's own.
    FileStat dst;
    if (item.action == Action::Keep) {
        item.action = made.file->own ? Action::Replace : Action::Write;
        if (!made.file->own && folder_->Stat(item.name, dst) == 0) {
            item.st.size = content->size();
            ClashQuestion q{item.name, Facts(item.st), Target(item.name), Facts(dst), {}};
            if (!Settle(item, q, IsProtected(dst)))
                return;
            if (item.action == Action::Skip) {
                out.result = FileResult::Skipped;
                return;
            }
        }
    }
    item.st.size = content->size();
    changed_ = true; // not a file of the list's count, but the folder is to be flushed
    if (!CopyOne(item, out, item.name, &*content))
        cancelled_ = true;
    if (!aside.isEmpty() && out.result != FileResult::Copied)
        folder_->Rename(aside, item.name, false); // the old one rather than none
    else if (!aside.isEmpty())
        folder_->Remove(aside);
}

void CopyRun::WriteMadeFiles(bool listed)
{
    ReleaseRoom();
    QList<FileOutcome> files = report_.files;
    if (listed && !cancelled_ && report_.result == CopyResult::Ok)
        WriteMadeFile(playlist_, report_.madeFile, files);
    PutPlaylistBack(report_.madeFile && (report_.madeFile->result == FileResult::Copied ||
                                         report_.madeFile->result == FileResult::Identical));
    if (report_.madeFile)
        files.append(*report_.madeFile);
    // The record says what is in the folder, after a cancel too; nobody is asked about it.
    const bool wasCancelled = cancelled_;
    cancelled_ = false;
    const ClashPolicy before = options_.clashes;
    options_.clashes = ClashPolicy::Fail;
    // Written whole even when the user has cancelled: without it the journal's "begun" would
    // stand for every file completed, and the next run would make them all again.
    uncancellable_ = true;
    WriteMadeFile(record_, report_.record, files);
    uncancellable_ = false;
    options_.clashes = before;
    cancelled_ = wasCancelled || cancelled_;
    if (report_.record && report_.record->result == FileResult::Copied)
        folder_->SetHidden(record_.item.name, true);
}

} // namespace copyengine
