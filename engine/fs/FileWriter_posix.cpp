#include "engine/fs/FileWriter.h"

#include "engine/fs/FileSystem.h"
#include "engine/fs/FileSystemKind.h"
#include "engine/fs/SystemSide.h"

#include "core/ErrorText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace fsside;

namespace {

// Errors of copy_file_range that mean "not between these two files", not a failed copy.
bool CannotCopyRange(int err)
{
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
           err == ETXTBSY || err == EPERM;
}

// Errors that say the destination itself is at fault rather than the source.
bool IsWriteSide(int err)
{
    return err == ENOSPC || err == EFBIG || err == EDQUOT || err == EROFS;
}

// Errors of linkat that mean "this way of naming an unnamed file is not open to us".
bool LinkFormUnavailable(int err)
{
    return err == ENOENT || err == EPERM || err == EACCES || err == EXDEV || err == EOPNOTSUPP ||
           err == EINVAL;
}

// The process's umask, read without changing it (umask() would race with other threads).
mode_t CurrentUmask()
{
    FILE *status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status) {
        char line[128];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        }
        std::fclose(status);
    }
    return static_cast<mode_t>(mask);
}

// Permission bits and modification time of the source; best effort, since FAT keeps neither.
// The file was created with the source's bits; only what the umask took needs a chmod.
void CopyMetadata(int dst, const struct stat &st, mode_t umask)
{
    const mode_t mode = st.st_mode & 0777;
    if ((mode & ~umask) != mode)
        (void)fchmod(dst, mode);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)futimens(dst, times);
}

int CloseChecked(int fd)
{
    return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// From this size a new file's writing to the device is begun as soon as it is complete.
constexpr off_t kEarlyWriteBack = off_t(1) << 20;

bool SameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

namespace fsside {

qint64 CurrentProcess()
{
    return getpid();
}

bool ProcessAlive(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false; // no process here has such an id
    return kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace fsside

class FileWriter::Impl {
public:
    Impl(Folder &folder, WriteMethod method, qint64 blockSize, qint64 maxBlockSize,
         QByteArray tempFolder);

    WriteOutcome Write(const QByteArray &source, const QByteArray &name, bool replace,
                       const BlockCallback &onBlock);
    WriteOutcome WriteFrom(int src, const QByteArray &source, const QByteArray &name, bool replace,
                           const BlockCallback &onBlock);
    WriteMethod Method() const { return method_; }

private:
    WriteOutcome WriteTmpFile(int src, const QByteArray &source, const QByteArray &name,
                              bool replace, const BlockCallback &onBlock, bool &unsupported);
    WriteOutcome WriteHidden(int src, const QByteArray &source, const QByteArray &name,
                             bool replace, const BlockCallback &onBlock);
    WriteOutcome WriteDirect(int src, const QByteArray &source, const QByteArray &name,
                             const BlockCallback &onBlock);
    WriteOutcome CopyData(int src, int dst, const QByteArray &source, const QByteArray &target,
                          const BlockCallback &onBlock, qint64 &copied);
    WriteOutcome CheckUnchanged(int src, qint64 copied, const QByteArray &source) const;
    // The data, then the source's mode bits and time, then (with `flush`) an fsync.
    WriteOutcome FillFile(int src, int dst, const QByteArray &source, const QByteArray &target,
                          bool flush, const BlockCallback &onBlock);
    int LinkTmpFile(int fd, const QByteArray &name, bool &unsupported);
    int PublishHidden(const QByteArray &temp, const QByteArray &name, bool replace);
    QByteArray NewTempName();
    // Where the next temporary file goes: in the temporary sub-folder when there is one.
    QByteArray TempPlace();

    int dirFd_;
    Folder &folder_;
    WriteMethod method_;
    FileSystemKind kind_;
    qint64 blockSize_;
    qint64 maxBlockSize_;
    mode_t umask_;
    struct stat st_ {}; // the source being copied
    std::vector<char> buffer_;
    int tempCounter_ = 0;
    QByteArray tempFolder_; // empty: temporary files go into the folder itself
    bool tempFolderMade_ = false;
};

FileWriter::FileWriter(Folder &folder, WriteMethod method, qint64 blockSize, qint64 maxBlockSize,
                       QByteArray tempFolder)
    : impl_(std::make_unique<Impl>(folder, method, blockSize, maxBlockSize, std::move(tempFolder)))
{
}

FileWriter::~FileWriter() = default;

WriteOutcome FileWriter::Write(const QByteArray &source, const QByteArray &name, bool replace,
                               const BlockCallback &onBlock)
{
    return impl_->Write(source, name, replace, onBlock);
}

WriteMethod FileWriter::Method() const
{
    return impl_->Method();
}

namespace {

// An unnamed file in memory holding `content`, to be copied like any source; -1 on failure.
int MemoryFile(const QByteArray &content)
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
    if (fchmod(fd, 0644) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

WriteOutcome FileWriter::WriteContent(const QByteArray &content, const QByteArray &name,
                                      bool replace, const BlockCallback &onBlock)
{
    const int fd = MemoryFile(content);
    if (fd < 0)
        return Fail(errno, kCreateText, name);
    const WriteOutcome outcome = impl_->WriteFrom(fd, name, name, replace, onBlock);
    close(fd);
    return outcome;
}

FileWriter::Impl::Impl(Folder &folder, WriteMethod method, qint64 blockSize, qint64 maxBlockSize,
                       QByteArray tempFolder)
    : dirFd_(int(folder.Handle())), folder_(folder), method_(method), kind_(folder.Kind()),
      blockSize_(blockSize), maxBlockSize_(std::max(blockSize, maxBlockSize)),
      umask_(CurrentUmask())
{
    // FAT keeps no unnamed files (and FUSE passes none on).
    if (method_ == WriteMethod::Auto && kind_ != FileSystemKind::Ordinary)
        method_ = WriteMethod::HiddenTemp;
    if (kind_ != FileSystemKind::Ordinary)
        tempFolder_ = std::move(tempFolder);
}

QByteArray FileWriter::Impl::NewTempName()
{
    return TempName(getpid(), ++tempCounter_);
}

QByteArray FileWriter::Impl::TempPlace()
{
    if (!tempFolder_.isEmpty() && !tempFolderMade_) {
        tempFolderMade_ = mkdirat(dirFd_, tempFolder_.constData(), 0700) == 0 || errno == EEXIST;
        if (!tempFolderMade_)
            tempFolder_.clear(); // a full root folder: the folder itself, as on other disks
    }
    const QByteArray temp = NewTempName();
    return tempFolder_.isEmpty() ? temp : tempFolder_ + '/' + temp;
}

WriteOutcome FileWriter::Impl::Write(const QByteArray &source, const QByteArray &name, bool replace,
                                     const BlockCallback &onBlock)
{
    // O_NONBLOCK: a FIFO put where a file was must not hang the copy.
    const int src = open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (src < 0)
        return Fail(errno, kOpenText, source);
    const WriteOutcome outcome = WriteFrom(src, source, name, replace, onBlock);
    close(src);
    return outcome;
}

WriteOutcome FileWriter::Impl::WriteFrom(int src, const QByteArray &source, const QByteArray &name,
                                         bool replace, const BlockCallback &onBlock)
{
    struct stat st {};
    if (fstat(src, &st) != 0)
        return Fail(errno, kOpenText, source);
    if (!S_ISREG(st.st_mode))
        return NotAFile(S_ISDIR(st.st_mode), source);
    // O_NONBLOCK stays: it means nothing for a regular file.
    st_ = st;

    WriteOutcome outcome;
    bool unsupported = false;
    const bool tmpFile = method_ == WriteMethod::Auto || method_ == WriteMethod::TmpFileEmptyPath ||
                         method_ == WriteMethod::TmpFileProc;
    if (tmpFile) {
        outcome = WriteTmpFile(src, source, name, replace, onBlock, unsupported);
        if (unsupported && method_ == WriteMethod::Auto) {
            method_ = WriteMethod::HiddenTemp;
            if (lseek(src, 0, SEEK_SET) != 0)
                outcome = Fail(errno, kReadText, source);
            else
                outcome = WriteHidden(src, source, name, replace, onBlock);
        }
    } else if (method_ == WriteMethod::Direct && !replace) {
        outcome = WriteDirect(src, source, name, onBlock);
    } else {
        outcome = WriteHidden(src, source, name, replace, onBlock);
    }
    return outcome;
}

// Copies up to the size that fstat gave at the open, never further: a source that grows
// meanwhile is caught by the second look, and one that shrinks ends early.
WriteOutcome FileWriter::Impl::CopyData(int src, int dst, const QByteArray &source,
                                        const QByteArray &target, const BlockCallback &onBlock,
                                        qint64 &done)
{
    bool useRange = true;
    qint64 rangeBlock = blockSize_;
    done = 0;
    for (;;) {
        // At the size fstat gave, the copy is complete: no extra call to learn of the end.
        if (done > 0 && done >= st_.st_size)
            return {};
        if (!onBlock(done))
            return {WriteOutcome::Cancelled, ECANCELED, {}, {}, {}, {}};
        const qint64 left = st_.st_size - done;
        if (left <= 0)
            return {};
        if (useRange) {
            const auto started = std::chrono::steady_clock::now();
            const ssize_t n = copy_file_range(src, nullptr, dst, nullptr,
                                              static_cast<size_t>(std::min(rangeBlock, left)), 0);
            const auto took = std::chrono::steady_clock::now() - started;
            if (took < std::chrono::milliseconds(10))
                rangeBlock = std::min(rangeBlock * 2, maxBlockSize_);
            else if (took > std::chrono::milliseconds(100))
                rangeBlock = std::max(rangeBlock / 2, blockSize_);
            if (n < 0 && errno == EINTR)
                continue;
            // Some file systems answer 0 or refuse outright; read and write then do it.
            if (done == 0 && (n == 0 || (n < 0 && CannotCopyRange(errno)))) {
                useRange = false;
                continue;
            }
            if (n < 0) {
                const int err = errno;
                return IsWriteSide(err) ? Fail(err, kWriteText, target)
                                        : Fail(err, kReadText, source);
            }
            if (n == 0)
                return {}; // the end came early: the second look tells why
            done += n;
            continue;
        }
        if (buffer_.empty())
            buffer_.resize(static_cast<size_t>(blockSize_));
        const ssize_t n =
            read(src, buffer_.data(), static_cast<size_t>(std::min<qint64>(buffer_.size(), left)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(errno, kReadText, source);
        if (n == 0)
            return {};
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = write(dst, buffer_.data() + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return Fail(errno, kWriteText, target);
            off += w;
        }
        done += n;
    }
}

// The second look at the open source, after its last byte: a copy is of one version only if
// every byte of that version arrived and nothing about the file moved meanwhile. The link
// count catches a file renamed over it or a removal even where times are coarse.
WriteOutcome FileWriter::Impl::CheckUnchanged(int src, qint64 copied,
                                              const QByteArray &source) const
{
    struct stat now {};
    if (fstat(src, &now) != 0)
        return Fail(errno, kReadText, source);
    if (copied == st_.st_size && now.st_size == st_.st_size && SameTime(now.st_mtim, st_.st_mtim) &&
        SameTime(now.st_ctim, st_.st_ctim) && now.st_nlink == st_.st_nlink)
        return {};
    return ChangedWhileCopied(source);
}

WriteOutcome FileWriter::Impl::FillFile(int src, int dst, const QByteArray &source,
                                        const QByteArray &target, bool flush,
                                        const BlockCallback &onBlock)
{
    qint64 copied = 0;
    WriteOutcome outcome = CopyData(src, dst, source, target, onBlock, copied);
    if (outcome.status == WriteOutcome::Done)
        outcome = CheckUnchanged(src, copied, source);
    if (outcome.status != WriteOutcome::Done)
        return outcome;
    CopyMetadata(dst, st_, umask_);
    // A file about to be renamed over an old one must be on the device first; new files are
    // covered by the syncfs at the end of the copy.
    if (flush && fsync(dst) != 0)
        return Fail(errno, kWriteText, target);
    // A large one goes to the device from now on, beside the copy of the files after it,
    // rather than all at that syncfs (which waits for none of it, and reports what failed);
    // small ones are left to the syncfs, which writes many of them at once.
    if (!flush && st_.st_size >= kEarlyWriteBack)
        (void)sync_file_range(dst, 0, 0, SYNC_FILE_RANGE_WRITE);
    return outcome;
}

int FileWriter::Impl::LinkTmpFile(int fd, const QByteArray &name, bool &unsupported)
{
    const bool auto_ = method_ == WriteMethod::Auto;
    if (auto_ || method_ == WriteMethod::TmpFileEmptyPath) {
        if (linkat(fd, "", dirFd_, name.constData(), AT_EMPTY_PATH) == 0) {
            if (auto_)
                method_ = WriteMethod::TmpFileEmptyPath;
            return 0;
        }
        if (!auto_ || !LinkFormUnavailable(errno))
            return errno;
    }
    // Without the right to name a descriptor directly, /proc's link to it does the same.
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, procPath, dirFd_, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
        if (auto_)
            method_ = WriteMethod::TmpFileProc;
        return 0;
    }
    const int err = errno;
    if (auto_ && LinkFormUnavailable(err))
        unsupported = true;
    return err;
}

WriteOutcome FileWriter::Impl::WriteTmpFile(int src, const QByteArray &source,
                                            const QByteArray &name, bool replace,
                                            const BlockCallback &onBlock, bool &unsupported)
{
    const QByteArray target = folder_.Target(name);
    const int dst = openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, st_.st_mode & 0777);
    if (dst < 0) {
        const int err = errno;
        unsupported = err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOENT;
        return Fail(err, kCreateText, target);
    }
    WriteOutcome outcome = FillFile(src, dst, source, target, replace, onBlock);
    if (outcome.status != WriteOutcome::Done) {
        close(dst); // an unnamed file disappears with its last descriptor
        return outcome;
    }
    if (!replace) {
        const int err = LinkTmpFile(dst, name, unsupported);
        close(dst);
        if (err == EEXIST)
            return NameTaken(target);
        return err ? Fail(err, kCreateText, target) : WriteOutcome{};
    }
    // The complete file gets a hidden name only for the moment of the rename.
    const QByteArray temp = NewTempName();
    int err = LinkTmpFile(dst, temp, unsupported);
    close(dst);
    if (err)
        return Fail(err, kCreateText, target);
    if (renameat(dirFd_, temp.constData(), dirFd_, name.constData()) != 0) {
        err = errno;
        unlinkat(dirFd_, temp.constData(), 0);
        return Fail(err, kWriteText, target);
    }
    return {};
}

int FileWriter::Impl::PublishHidden(const QByteArray &temp, const QByteArray &name, bool replace)
{
    if (replace)
        return renameat(dirFd_, temp.constData(), dirFd_, name.constData()) == 0 ? 0 : errno;
    if (renameat2(dirFd_, temp.constData(), dirFd_, name.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    // No exclusive rename here: a hard link cannot replace either.
    if (linkat(dirFd_, temp.constData(), dirFd_, name.constData(), 0) == 0) {
        unlinkat(dirFd_, temp.constData(), 0);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Neither (FAT through FUSE): look, then rename; the gap is a few microseconds.
    struct stat st {};
    if (fstatat(dirFd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return renameat(dirFd_, temp.constData(), dirFd_, name.constData()) == 0 ? 0 : errno;
}

WriteOutcome FileWriter::Impl::WriteHidden(int src, const QByteArray &source,
                                           const QByteArray &name, bool replace,
                                           const BlockCallback &onBlock)
{
    const QByteArray target = folder_.Target(name);
    QByteArray temp;
    int dst = -1;
    for (int attempt = 0; attempt < 100 && dst < 0; ++attempt) {
        const bool inSubFolder = !tempFolder_.isEmpty();
        temp = TempPlace();
        dst = openat(dirFd_, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     st_.st_mode & 0777);
        // The sub-folder was removed meanwhile (the engine does so between its phases).
        if (dst < 0 && errno == ENOENT && inSubFolder) {
            tempFolderMade_ = false;
            continue;
        }
        if (dst < 0 && errno != EEXIST)
            return Fail(errno, kCreateText, target);
    }
    if (dst < 0)
        return Fail(EEXIST, kCreateText, target);
    WriteOutcome outcome = FillFile(src, dst, source, target, replace, onBlock);
    const int closeErr = CloseChecked(dst);
    if (outcome.status == WriteOutcome::Done && closeErr)
        outcome = Fail(closeErr, kWriteText, target);
    if (outcome.status == WriteOutcome::Done) {
        const int err = PublishHidden(temp, name, replace);
        if (err == EEXIST)
            outcome = NameTaken(target);
        else if (err)
            outcome = Fail(err, kWriteText, target);
        // Some FAT drivers set the time on a rename: the copy keeps its source's.
        if (!err && kind_ != FileSystemKind::Ordinary) {
            const struct timespec times[2] = {st_.st_atim, st_.st_mtim};
            (void)utimensat(dirFd_, name.constData(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
    if (outcome.status != WriteOutcome::Done) {
        unlinkat(dirFd_, temp.constData(), 0);
        // Nothing of a failed file stays, not even the sub-folder it was written in (unless
        // something else waits there); the next file makes it again.
        if (tempFolderMade_ && unlinkat(dirFd_, tempFolder_.constData(), AT_REMOVEDIR) == 0)
            tempFolderMade_ = false;
    }
    return outcome;
}

WriteOutcome FileWriter::Impl::WriteDirect(int src, const QByteArray &source,
                                           const QByteArray &name, const BlockCallback &onBlock)
{
    const QByteArray target = folder_.Target(name);
    // O_EXCL: the name is ours alone, so removing it on failure removes nothing of the user's.
    const int dst =
        openat(dirFd_, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               st_.st_mode & 0777);
    if (dst < 0) {
        if (errno == EEXIST)
            return NameTaken(target);
        return Fail(errno, kCreateText, target);
    }
    // No preallocation: a file cut short by a crash keeps a smaller size than its source, and
    // its time is set only once the content is complete, so it never passes as identical.
    WriteOutcome outcome = FillFile(src, dst, source, target, false, onBlock);
    const int closeErr = CloseChecked(dst);
    if (outcome.status == WriteOutcome::Done && closeErr)
        outcome = Fail(closeErr, kWriteText, target);
    if (outcome.status != WriteOutcome::Done)
        unlinkat(dirFd_, name.constData(), 0);
    return outcome;
}
