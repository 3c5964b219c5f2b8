// The made file: its content comes from what became of the listed files, so it is planned
// once they are (with the outcomes that the plan promises) and written after them.
#include "platform/core/ErrorText.h"
#include "platform/shell/CopyRun.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace copyengine {

namespace {

// True when the folder's entry `name` is a regular file holding exactly `content`.
bool SameContent(int dirFd, const QByteArray &name, const QByteArray &content)
{
    const int fd =
        openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == content.size();
    QByteArray buffer(same ? content.size() + 1 : 0, Qt::Uninitialized);
    qsizetype done = 0;
    while (same) {
        const ssize_t n = read(fd, buffer.data() + done, size_t(buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            same = n == 0 && done == content.size() &&
                   std::equal(content.cbegin(), content.cend(), buffer.cbegin());
            break;
        }
        done += n;
        same = done <= content.size();
    }
    close(fd);
    return same;
}

// An unnamed file in memory holding `content`, to be copied like any source; -1 on failure.
int MemoryFile(const QByteArray &content, mode_t mode)
{
    const int fd = memfd_create("listhauler-made", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += n;
    }
    // The copy takes the source's mode bits: an ordinary file's, not the 0777 of memfd.
    if (fchmod(fd, mode) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool CopyRun::IsProtected(const struct stat &dst) const
{
    if (sourceFiles_.contains(qMakePair(dst.st_dev, dst.st_ino)))
        return true;
    struct stat origin {};
    return options_.madeFile && !options_.madeFile->origin.isEmpty() &&
           stat(options_.madeFile->origin.constData(), &origin) == 0 &&
           origin.st_dev == dst.st_dev && origin.st_ino == dst.st_ino;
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
    item.st.st_size = madeContent_.size();
    item.st.st_mode = S_IFREG | 0644;
    item.st.st_mtim.tv_sec = time(nullptr);
    report_.madeFile = FileOutcome{item.name, {}, FileResult::NotCopied, {}};

    const QByteArray key = Key(item.name);
    ClashQuestion q{item.name, Facts(item.st), Target(item.name), {}, {}};
    bool clash = false, targetIsSource = false;
    struct stat dst {};
    if (taken_.contains(key)) {
        clash = true;
        q.earlierSource = taken_.value(key);
        struct stat other {};
        if (stat(q.earlierSource.constData(), &other) == 0)
            q.targetFacts = Facts(other);
        targetIsSource = true; // a listed file is never replaced by a made one
    } else if (fstatat(dirFd_, item.name.constData(), &dst, AT_SYMLINK_NOFOLLOW) == 0) {
        if (SameContent(dirFd_, item.name, madeContent_)) {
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
    if (SameContent(dirFd_, item.name, *content)) {
        out.result = FileResult::Identical;
        out.target = Target(item.name);
        return;
    }
    // A file the plan left as it was, now to be different: only with the user's agreement.
    struct stat dst {};
    if (item.action == Action::Keep) {
        item.action = Action::Write;
        if (fstatat(dirFd_, item.name.constData(), &dst, AT_SYMLINK_NOFOLLOW) == 0) {
            item.st.st_size = content->size();
            ClashQuestion q{item.name, Facts(item.st), Target(item.name), Facts(dst), {}};
            if (!Settle(item, q, IsProtected(dst)))
                return;
            if (item.action == Action::Skip) {
                out.result = FileResult::Skipped;
                return;
            }
        }
    }
    const int fd = MemoryFile(*content, 0644);
    if (fd < 0) {
        out.result = FileResult::Failed;
        out.reason =
            FileErrorText(QStringLiteral("Не удалось создать файл"), Target(item.name), errno);
        return;
    }
    item.st.st_size = content->size();
    ++fileIndex_;
    char from[64];
    std::snprintf(from, sizeof from, "/proc/self/fd/%d", fd);
    if (!CopyOne(item, out, QByteArray(from)))
        cancelled_ = true;
    close(fd);
}

} // namespace copyengine
