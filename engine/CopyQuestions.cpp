// The plan's questions: a clash settled by the policy or the user's answer (with a free name
// for «keep both»), and the free space asked about when the planned files do not fit.
#include "core/ErrorText.h"
#include "engine/CopyRun.h"
#include "engine/CopyText.h"

#include <cerrno>

namespace copyengine {

namespace {

// «name (2).ext»: the dot of a leading-dot name does not start an extension. With fitTo, the
// stem gives way so that the whole fits that file system.
QByteArray NumberedName(const QByteArray &name, int n, std::optional<FileSystemKind> fitTo)
{
    const int dot = name.lastIndexOf('.');
    const QByteArray suffix = " (" + QByteArray::number(n) + ")";
    const QByteArray stem = dot <= 0 ? name : name.left(dot);
    const QByteArray tail = dot <= 0 ? suffix : suffix + name.mid(dot);
    return fitTo ? FitStem(stem, tail, *fitTo) : stem + tail;
}

} // namespace

QByteArray CopyRun::FreeName(const Item &item) const
{
    for (int n = 2;; ++n) {
        const QByteArray candidate =
            NumberedName(item.name, n, item.named ? std::optional(kind_) : std::nullopt);
        FileStat st;
        // Any failure to look, not only "no such name": on a dead mount every look fails, and
        // the write of the candidate then says why instead of this loop running for ever.
        if (!targets_.taken.contains(Key(candidate)) && folder_->Stat(candidate, st) != 0)
            return candidate;
    }
}

// Applies the policy or the user's answer to one clash. False when the user cancelled.
bool CopyRun::Settle(Item &item, const ClashQuestion &question, bool targetIsSource)
{
    ClashAnswer answer = ClashAnswer::Cancel;
    switch (options_.clashes) {
    case ClashPolicy::ReplaceAll: answer = ClashAnswer::Replace; break;
    case ClashPolicy::SkipAll: answer = ClashAnswer::Skip; break;
    case ClashPolicy::KeepBothAll: answer = ClashAnswer::KeepBoth; break;
    case ClashPolicy::Fail:
        item.action = Action::Fail;
        item.reason =
            FileErrorText(QStringLiteral("Не удалось скопировать файл"), question.target, EEXIST);
        return true;
    case ClashPolicy::Ask:
        answer = answers_.clashAll ? *answers_.clashAll : observer_.AskClash(question);
        break;
    }
    if (answer == ClashAnswer::ReplaceAll || answer == ClashAnswer::SkipAll ||
        answer == ClashAnswer::KeepBothAll) {
        answer = answer == ClashAnswer::ReplaceAll ? ClashAnswer::Replace
                 : answer == ClashAnswer::SkipAll  ? ClashAnswer::Skip
                                                   : ClashAnswer::KeepBoth;
        answers_.clashAll = answer;
    }
    // A file that is itself listed, or that another source left as it is, is never replaced: the
    // new one gets a name of its own.
    if (answer == ClashAnswer::Replace && targetIsSource)
        answer = ClashAnswer::KeepBoth;
    switch (answer) {
    case ClashAnswer::Replace: item.action = Action::Replace; return true;
    case ClashAnswer::Skip: item.action = Action::Skip; return true;
    case ClashAnswer::KeepBoth:
        item.name = FreeName(item);
        item.action = Action::Write;
        return true;
    default:
        report_.result = CopyResult::Cancelled;
        answers_.cancelled = true;
        return false;
    }
}

bool CopyRun::CheckSpace()
{
    qint64 available = 0, block = 0;
    if (folder_->FreeSpace(available, block) != 0)
        return true;
    qint64 needed = 0;
    for (const Item &item : items_) {
        if ((item.action == Action::Write || item.action == Action::Replace) && !item.move)
            needed += (item.size + block - 1) / block * block;
    }
    // Removed first, the files to be removed make room for the new ones.
    if (options_.removeFirst) {
        for (const Removal &r : options_.remove)
            available += (r.facts.size + block - 1) / block * block;
    }
    for (const Made *made : {&made_.playlist, &made_.record}) {
        if (made->planned &&
            (made->item.action == Action::Write || made->item.action == Action::Replace))
            needed += (made->content.size() + block - 1) / block * block;
    }
    const SpaceQuestion q{destination_, needed, available};
    if (needed <= q.available || options_.preStart == PreStartPolicy::AcceptAll)
        return true;
    if (options_.preStart == PreStartPolicy::Ask && observer_.AskLowSpace(q))
        return true;
    report_.result = options_.preStart == PreStartPolicy::Ask ? CopyResult::Cancelled
                                                              : CopyResult::NotEnoughSpace;
    answers_.cancelled = options_.preStart == PreStartPolicy::Ask;
    if (!answers_.cancelled)
        report_.error = LowSpaceText(q);
    return false;
}

} // namespace copyengine
