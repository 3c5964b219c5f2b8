// The made file: its content comes from what became of the listed files, so it is planned
// once they are (with the outcomes that the plan promises) and written after them.
#include "platform/core/ErrorText.h"
#include "platform/shell/CopyRun.h"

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
        if (out.result == FileResult::Copied || out.result == FileResult::Identical)
            out.target = Target(item.name);
        else if (out.result == FileResult::Duplicate && item.first >= 0)
            out.target = planned[item.first].target;
    }
    return planned;
}

// Plans the made file as one more listed file: its name under the folder's rules, a clash
// with a listed file or with a different file already there settled by the same question,
// a file of the same bytes left as it is. False when the user cancelled.
bool CopyRun::PlanMadeFile()
{
    if (!options_.madeFile || !options_.madeFile->make)
        return true;
    const std::optional<QByteArray> content = options_.madeFile->make(PlannedOutcomes());
    if (!content)
        return true;
    madeContent_ = *content;
    Item item;
    item.named = true;
    const QByteArray &wanted = options_.madeFile->name;
    item.name = FitName(kind_ == FileSystemKind::Ordinary ? wanted : FatSafeName(wanted), kind_);
    item.source = item.name;
    item.statOk = true;
    item.st.ok = item.st.regular = true;
    item.st.size = madeContent_.size();
    item.st.mtimeSec = time(nullptr);
    report_.madeFile = FileOutcome{item.name, {}, FileResult::NotCopied, {}};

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
    } else if (folder_->Stat(item.name, dst) == 0) {
        if (SameContent(*folder_, item.name, madeContent_)) {
            item.action = Action::Keep;
        } else {
            clash = true;
            q.targetFacts = Facts(dst);
            targetIsSource = IsProtected(dst);
        }
    }
    if (clash && !Settle(item, q, targetIsSource))
        return false;
    made_ = item;
    return true;
}

// Makes the content again from the outcomes of the run and writes it. Left alone when a file
// of those bytes is there already, even if the plan had promised other content.
void CopyRun::WriteMadeFile()
{
    Item &item = *made_;
    FileOutcome &out = *report_.madeFile;
    const std::optional<QByteArray> content = options_.madeFile->make(report_.files);
    if (!content) {
        report_.madeFile.reset(); // nothing to list
        return;
    }
    out.reason = item.reason;
    if (item.action == Action::Skip || item.action == Action::Fail) {
        out.result = item.action == Action::Skip ? FileResult::Skipped : FileResult::Failed;
        return;
    }
    if (SameContent(*folder_, item.name, *content)) {
        out.result = FileResult::Identical;
        out.target = Target(item.name);
        return;
    }
    // A file the plan left as it was, now to be different: only with the user's agreement.
    FileStat dst;
    if (item.action == Action::Keep) {
        item.action = Action::Write;
        if (folder_->Stat(item.name, dst) == 0) {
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
    ++fileIndex_;
    if (!CopyOne(item, out, item.name, &*content))
        cancelled_ = true;
}

} // namespace copyengine
