// Planning: every source checked, clashes settled, free space and FAT limits asked about,
// all before the first byte is written.
#include "core/CheckPool.h"
#include "core/DisplayText.h"
#include "core/ErrorText.h"
#include "engine/CopyRun.h"
#include "engine/CopyText.h"
#include "engine/ParallelStat.h"

#include <algorithm>
#include <cerrno>

namespace copyengine {

namespace {

constexpr qint64 kFatMaxFileSize = (qint64(4) << 30) - 1;

QByteArray BaseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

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

// What makes two entries one copy: the same file (or, when it cannot be looked at, the same
// path) under the same name the caller gave, made or copied alike.
struct SameCopy {
    quint64 device = 0, inode = 0;
    QByteArray source; // when the file could not be looked at
    QByteArray name;   // the key of the name the caller gave; empty when it gave none
    bool made = false;
    bool operator==(const SameCopy &) const = default;
};

size_t qHash(const SameCopy &k, size_t seed = 0)
{
    return qHashMulti(seed, k.device, k.inode, k.source, k.name, k.made);
}

} // namespace

bool CopyRun::Plan()
{
    QHash<SameCopy, int> seen; // a source under one name in the folder -> its first item
    seen.reserve(sources_.size());
    items_.reserve(sources_.size());
    report_.files.reserve(sources_.size());
    // The caller may have looked at the sources a moment ago; each is looked at again when
    // it is copied.
    const bool given = options_.sourceStats.size() == sources_.size();
    std::optional<ParallelStat> sourceStats;
    if (!given)
        sourceStats.emplace(sources_);
    for (const QByteArray &source : sources_) {
        Item item;
        item.source = source;
        const int index = static_cast<int>(items_.size());
        if (given) {
            item.st = options_.sourceStats[index];
            item.statOk = item.st.regular;
        } else {
            item.statOk = sourceStats->Next(item.st);
        }
        if (options_.maker && index < options_.made.size() && options_.made[index].made) {
            item.made = true;
            item.size = options_.made[index].sizeEstimate;
            item.durationMs = options_.made[index].durationMs;
        } else {
            item.size = item.statOk ? item.st.size : 0;
        }
        // The FAT question below asks about a name of the user's before its bytes are replaced.
        const bool named =
            index < options_.targetNames.size() && !options_.targetNames[index].isEmpty();
        // A name the caller gave is the caller's: one the folder refuses fails (or is asked
        // about on FAT) rather than land under another name. One taken from the source is made
        // as the folder's system would.
        item.name = named ? FolderName(options_.targetNames[index], kind_, NameOwner::Caller)
                          : FolderName(BaseName(source), kind_, NameOwner::Source);
        item.named = named;
        const bool hasCopy = index < options_.have.size() && !options_.have[index].name.isEmpty();
        if (hasCopy) {
            item.have = options_.have[index].name;
            item.haveSt = options_.have[index].st;
            item.move = item.have != item.name;
        }
        // The same file twice is copied once, unless the caller gave it two names.
        SameCopy once;
        if (item.statOk) {
            once.device = item.st.device;
            once.inode = item.st.inode;
        } else {
            once.source = source;
        }
        if (item.named)
            once.name = Key(item.name);
        once.made = item.made;
        if (item.name.isEmpty() || item.name == "." || item.name == "..") {
            item.action = Action::Fail;
            item.reason = FileErrorText(QStringLiteral("Не удалось скопировать"), source, EISDIR);
        } else if (item.name.contains('/')) {
            item.action = Action::Fail;
            item.reason =
                FileErrorText(QStringLiteral("Не удалось скопировать"), Target(item.name), EINVAL);
        } else if (const auto earlier = seen.constFind(once); earlier != seen.cend() && !hasCopy) {
            item.action = Action::Duplicate;
            item.first = *earlier;
        } else {
            // A source with its own copy in the folder keeps it, and later entries of the same
            // source share it as they would share a copy.
            if (earlier == seen.cend())
                seen.insert(once, index);
            if (item.statOk)
                sourceFiles_.insert(qMakePair(item.st.device, item.st.inode));
        }
        items_.append(std::move(item));
        FileOutcome outcome;
        outcome.source = source;
        report_.files.append(std::move(outcome));
    }
    return true;
}

bool CopyRun::AskFat()
{
    if (kind_ == FileSystemKind::Ordinary)
        return true;
    QList<int> tooLarge, badNames;
    for (int i = 0; i < items_.size(); ++i) {
        const Item &item = items_[i];
        if (item.action != Action::Write || !item.statOk)
            continue;
        if (kind_ == FileSystemKind::Fat && item.have.isEmpty() && item.size > kFatMaxFileSize)
            tooLarge.append(i);
        else if (FolderName(item.name, kind_, NameOwner::Program) != item.name)
            badNames.append(i);
    }
    const auto sourcesOf = [this](const QList<int> &indices) {
        QList<QByteArray> list;
        for (int i : indices)
            list.append(items_[i].source);
        return list;
    };
    if (!tooLarge.isEmpty()) {
        if (options_.preStart == PreStartPolicy::Ask &&
            !observer_.AskFatTooLarge(sourcesOf(tooLarge))) {
            report_.result = CopyResult::Cancelled;
            return false;
        }
        for (int i : tooLarge) {
            items_[i].action = Action::Fail;
            items_[i].reason = QStringLiteral("Файл ") + QuotedName(items_[i].source) +
                               QStringLiteral(" не скопирован: диск FAT не хранит файлы от 4 ГБ");
        }
    }
    if (!badNames.isEmpty()) {
        FatNameAnswer answer = FatNameAnswer::Rename;
        if (options_.preStart == PreStartPolicy::Ask)
            answer = observer_.AskFatNamesOn(sourcesOf(badNames), kind_);
        if (answer == FatNameAnswer::Cancel) {
            report_.result = CopyResult::Cancelled;
            return false;
        }
        for (int i : badNames) {
            Item &item = items_[i];
            if (options_.preStart == PreStartPolicy::Refuse) {
                item.action = Action::Fail;
                item.reason = QStringLiteral("Файл ") + QuotedName(item.source) +
                              QStringLiteral(" не скопирован: диск ") + FileSystemName(kind_) +
                              QStringLiteral(" не допускает его имя");
            } else if (answer == FatNameAnswer::Skip) {
                item.action = Action::Skip;
            } else {
                item.name = FolderName(item.name, kind_, NameOwner::Program);
            }
        }
    }
    return true;
}

bool CopyRun::Identical(const FileStat &src, const FileStat &dst) const
{
    if (!dst.regular)
        return false;
    if (src.SameFile(dst))
        return true;
    if (src.size != dst.size)
        return false;
    // FAT keeps times in 2-second steps, rounded down. Elsewhere the times must agree to the
    // nanosecond, or to the second where one side keeps no finer time.
    const qint64 delta = src.mtimeSec - dst.mtimeSec;
    if (kind_ != FileSystemKind::Ordinary)
        return delta >= -1 && delta <= 2;
    if (src.mtimeNsec == 0 || dst.mtimeNsec == 0)
        return delta == 0;
    return delta == 0 && src.mtimeNsec == dst.mtimeNsec;
}

QByteArray CopyRun::Key(const QByteArray &name) const
{
    return NameKey(name, kind_);
}

QByteArray CopyRun::Target(const QByteArray &name) const
{
    return folder_->Target(name);
}

QByteArray CopyRun::FreeName(const Item &item) const
{
    for (int n = 2;; ++n) {
        const QByteArray candidate =
            NumberedName(item.name, n, item.named ? std::optional(kind_) : std::nullopt);
        FileStat st;
        // Any failure to look, not only "no such name": on a dead mount every look fails, and
        // the write of the candidate then says why instead of this loop running for ever.
        if (!taken_.contains(Key(candidate)) && folder_->Stat(candidate, st) != 0)
            return candidate;
    }
}

// What the folder holds under each name the plan will ask about, many looked at at once: an
// insert at the top renames every copy to a name that nothing holds, and on a stick or a
// share each look waits for the device.
std::vector<CopyRun::Look> CopyRun::LookAtTargets() const
{
    std::vector<Look> looks(size_t(items_.size()));
    std::vector<int> wanted;
    for (int i = 0; i < items_.size(); ++i) {
        const Item &item = items_[i];
        // Every name a write may take; a copy that stays where it is takes its own.
        if (item.action == Action::Write && (item.have.isEmpty() || item.have != item.name))
            wanted.push_back(i);
    }
    CheckPool::ForEach(
        qsizetype(wanted.size()),
        [&](qsizetype first, qsizetype end) {
            for (qsizetype w = first; w < end; ++w) {
                Look &look = looks[size_t(wanted[size_t(w)])];
                look.err = folder_->Stat(items_[wanted[size_t(w)]].name, look.st);
                look.looked = true;
            }
        },
        CheckPool::ThreadsFor(qsizetype(wanted.size())));
    return looks;
}

bool CopyRun::PlanTargets()
{
    // A source that already is its own destination keeps its name before anyone else asks.
    for (int i = 0; i < options_.remove.size(); ++i)
        removals_.insert(Key(options_.remove[i].name), i);
    for (const QByteArray &name : options_.own)
        ownKeys_.insert(Key(name));
    QList<std::optional<FileStat>> existing(items_.size());
    const std::vector<Look> looks = LookAtTargets();
    for (int i = 0; i < items_.size(); ++i) {
        Item &item = items_[i];
        if (item.action != Action::Write)
            continue;
        if (!item.have.isEmpty()) {
            // A copy that stays where it is claims its name before anyone asks for it; one that
            // moves frees its old name. The name is now as the file system's rules made it.
            item.move = item.have != item.name;
            if (!item.move && !taken_.contains(Key(item.name))) {
                item.action = Action::Keep;
                taken_.insert(Key(item.name), item.source);
                kept_.insert(Key(item.name));
                continue;
            }
            movingAway_.insert(Key(item.have));
        }
        Look look = looks[size_t(i)];
        if (!look.looked)
            look.err = folder_->Stat(item.name, look.st);
        if (look.err != 0) {
            item.targetFree = look.err == ENOENT;
            continue;
        }
        const FileStat &dst = look.st;
        existing[i] = dst;
        // A made file is never the source itself, which stays and is asked about below.
        if (!item.made && item.statOk && dst.regular && dst.SameFile(item.st) &&
            !taken_.contains(Key(item.name))) {
            item.action = Action::Keep;
            taken_.insert(Key(item.name), item.source);
            kept_.insert(Key(item.name));
        }
    }
    for (int i = 0; i < items_.size(); ++i) {
        Item &item = items_[i];
        if (item.action != Action::Write)
            continue;
        const QByteArray key = Key(item.name);
        ClashQuestion q{item.source, Facts(item.st), {}, {}, {}}; // its target once it is asked
        bool clash = false;
        bool targetIsSource = false;
        if (taken_.contains(key)) {
            // Two sources whose names are one only by the folder's rules (another case or
            // encoding on Windows, FAT, exFAT): neither replaces the other, whatever the policy,
            // or the playlist would list two names for one file.
            if (SameNameOtherwise(i, key)) {
                item.name = FreeName(item);
                taken_.insert(Key(item.name), item.source);
                continue;
            }
            clash = true;
            q.earlierSource = taken_.value(key);
            q.targetFacts = q.sourceFacts;
            FileStat other;
            if (StatPath(q.earlierSource, other) == 0)
                q.targetFacts = Facts(other);
            targetIsSource = kept_.contains(key);
        } else if (existing[i]) {
            const FileStat &dst = *existing[i];
            // A copy that moves away, or this copy itself under another case on FAT.
            if (movingAway_.contains(key) || (item.move && dst.SameFile(item.haveSt))) {
                taken_.insert(key, item.source);
                continue;
            }
            // A made file differs from its source by nature: its size and time tell nothing.
            if (!item.move && !item.made && item.statOk && Identical(item.st, dst)) {
                item.action = Action::Keep;
                item.existing = dst;
                taken_.insert(key, item.source);
                kept_.insert(key);
                continue;
            }
            if (ClearedByPlan(key, dst, item)) {
                taken_.insert(key, item.source);
                continue;
            }
            clash = true;
            q.targetFacts = Facts(dst);
            targetIsSource = IsProtected(dst);
        }
        if (clash) {
            q.target = Target(item.name);
            if (!Settle(item, q, targetIsSource))
                return false;
        }
        if (item.action == Action::Write || item.action == Action::Replace)
            taken_.insert(Key(item.name), item.source);
    }
    return true;
}

// True when an item before `index` that the plan writes or keeps under `key` has a name that
// differs from this item's in its bytes.
bool CopyRun::SameNameOtherwise(int index, const QByteArray &key) const
{
    const Item &item = items_[index];
    for (int j = 0; j < index; ++j) {
        const Item &earlier = items_[j];
        if (earlier.action != Action::Fail && earlier.action != Action::Skip &&
            earlier.action != Action::Duplicate && earlier.name != item.name &&
            Key(earlier.name) == key)
            return true;
    }
    return false;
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
    case ClashPolicy::Ask: answer = clashAll_ ? *clashAll_ : observer_.AskClash(question); break;
    }
    if (answer == ClashAnswer::ReplaceAll || answer == ClashAnswer::SkipAll ||
        answer == ClashAnswer::KeepBothAll) {
        answer = answer == ClashAnswer::ReplaceAll ? ClashAnswer::Replace
                 : answer == ClashAnswer::SkipAll  ? ClashAnswer::Skip
                                                   : ClashAnswer::KeepBoth;
        clashAll_ = answer;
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
        cancelled_ = true;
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
    for (const Made *made : {&playlist_, &record_}) {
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
    cancelled_ = options_.preStart == PreStartPolicy::Ask;
    if (!cancelled_)
        report_.error = LowSpaceText(q);
    return false;
}

} // namespace copyengine
