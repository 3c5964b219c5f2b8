/*
 * Implements the test helpers for POSIX systems by calling the C library directly on the path
 * bytes as given, so no decoding stands between a test and the file it names. Failures come back
 * as false, 0 or -1, or, for entries a test may have to skip, as the strerror text behind a prefix
 * that names the failing call, ready for QSKIP. MountSmallFileSystem only tries when IsSuperUser
 * holds, and Unmount takes its mount away again. RunWithFileSizeLimit forks, so the limit binds
 * only the child that runs `work`.
 */
#include "tests/TestSystem.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

QString BuiltProgram(const QString &relative)
{
    // The build folder and `relative` are joined as they stand, so `relative` must begin with a
    // separator: "/cli/listhauler-cli" gives "<build>/cli/listhauler-cli".
    return qEnvironmentVariable("LISTHAULER_BUILD_DIR") + relative;
}

bool WriteFile(const QByteArray &path, const QByteArray &content, qint64 mtime)
{
    // O_TRUNC cuts an existing file to nothing before the write. O_CLOEXEC keeps the descriptor
    // out of any program a test starts, and 0644 is the mode before the umask.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A single write call: anything short of the whole content counts as failure and is not
    // retried.
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // The close comes first in the chain, so the descriptor is released even when the write
    // failed. An `mtime` of 0 leaves the time the write set.
    return ::close(fd) == 0 && ok && (!mtime || SetFileTimes(path, mtime));
}

QByteArray ReadBytesFile(const QByteArray &path)
{
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // Any reason the open fails (absent, no permission, a folder entry) gives the same
    // "<missing>".
    if (fd < 0)
        return "<missing>";
    char buffer[4096];
    // The loop ends at end of file (0) or on an error (-1); in the error case the bytes read so
    // far are returned.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        content.append(buffer, n);
    ::close(fd);
    return content;
}

bool RemoveBytesFile(const QByteArray &path)
{
    return ::unlink(path.constData()) == 0;
}

bool MakeBytesFolder(const QByteArray &path)
{
    return ::mkdir(path.constData(), 0755) == 0;
}

bool RemoveBytesFolder(const QByteArray &path)
{
    return ::rmdir(path.constData()) == 0;
}

bool SetFileTimes(const QByteArray &path, qint64 sec, qint64 nsec)
{
    // Access and modification times get the same value.
    const struct timespec t[2] = {{time_t(sec), long(nsec)}, {time_t(sec), long(nsec)}};
    // Flags 0 follows a symbolic link, so the target's times are set.
    return utimensat(AT_FDCWD, path.constData(), t, 0) == 0;
}

quint64 FileIdentity(const QByteArray &path)
{
    struct stat st {};
    // Only the inode number is returned, without the device, so two files on different file
    // systems can share an identity.
    return ::stat(path.constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

qint64 ModificationNs(const QByteArray &path)
{
    struct stat st {};
    // lstat, so a symbolic link yields its own time and not its target's.
    if (::lstat(path.constData(), &st) != 0)
        return 0;
    // For example 1 s and 500000000 ns gives 1500000000 ns.
    return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

QString MakeHardLink(const QByteArray &existing, const QByteArray &link)
{
    // errno is read in the same expression, right after the failing call, before anything else can
    // change it.
    return ::link(existing.constData(), link.constData()) == 0
               ? QString()
               : QStringLiteral("link: ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool IsSuperUser()
{
    return ::geteuid() == 0;
}

QString MakeSymlink(const QByteArray &target, const QByteArray &link)
{
    return ::symlink(target.constData(), link.constData()) == 0
               ? QString()
               : QStringLiteral("symlink: ") + QString::fromLocal8Bit(std::strerror(errno));
}

QString MakeFifo(const QByteArray &path)
{
    return ::mkfifo(path.constData(), 0644) == 0
               ? QString()
               : QStringLiteral("mkfifo: ") + QString::fromLocal8Bit(std::strerror(errno));
}

QString MakeUnreadable(const QByteArray &path)
{
    // Mode 0 takes every right from everyone, but root still reads the file, which is why tests
    // check IsSuperUser first.
    return ::chmod(path.constData(), 0) == 0
               ? QString()
               : QStringLiteral("chmod: ") + QString::fromLocal8Bit(std::strerror(errno));
}

QString MakeFolderReadOnly(const QByteArray &dir)
{
    // 0500 leaves the owner read and search rights and gives nobody write; root can still write.
    return ::chmod(dir.constData(), 0500) == 0
               ? QString()
               : QStringLiteral("chmod: ") + QString::fromLocal8Bit(std::strerror(errno));
}

QString MountSmallFileSystem(const QByteArray &dir, const QByteArray &options, bool readOnly)
{
    if (!IsSuperUser())
        return QStringLiteral("mounting a small file system needs root");
    // `options` goes through unparsed as the tmpfs data ("size=1m"), and MS_RDONLY makes the whole
    // mount read-only.
    if (::mount("tmpfs", dir.constData(), "tmpfs", readOnly ? MS_RDONLY : 0, options.constData()) != 0)
        return QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// The result of umount is ignored, so a folder that was never mounted passes quietly.
void Unmount(const QByteArray &dir)
{
    ::umount(dir.constData());
}

bool IsMountPoint(const QByteArray &dir)
{
    struct stat self {}, parent {};
    // A mount root lies on a different device from its parent. "/" is its own parent, so it gives
    // false.
    return ::stat(dir.constData(), &self) == 0 &&
           ::stat(QByteArray(dir + "/..").constData(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

qint64 FreeBytes(const QByteArray &dir)
{
    struct statvfs fs {};
    // f_bavail counts the blocks open to unprivileged writers, in units of f_frsize; 100 blocks of
    // 4096 bytes give 409600.
    return ::statvfs(dir.constData(), &fs) == 0 ? qint64(fs.f_bavail * fs.f_frsize) : -1;
}

void KillAtOnce(qint64 pid)
{
    ::kill(pid_t(pid), SIGKILL);
}

int RunWithFileSizeLimit(qint64 limit, const std::function<int()> &work)
{
    // stdio buffers are emptied before the fork, so text buffered in the parent is not written a
    // second time by the child.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    // The child ignores SIGXFSZ, so a write past the limit fails with an error the program can
    // report, instead of the signal ending the child.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are both `limit`, so the child cannot raise them again; its
        // setrlimit result is not checked. _exit then skips the exit handlers the child inherited
        // from the test process.
        const struct rlimit rl {rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::_exit(work());
    }
    int status = 0;
    // A child ended by a signal gives -1, the same value as a system with no limit; otherwise the
    // child's exit code, 0 to 255.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool TruncateFile(const QByteArray &path, qint64 size)
{
    // truncate works on the path: a smaller size cuts the file, a larger one grows it with zero
    // bytes.
    return ::truncate(path.constData(), off_t(size)) == 0;
}

bool RenameOver(const QByteArray &from, const QByteArray &to)
{
    return ::rename(from.constData(), to.constData()) == 0;
}

bool RenameWhileOpenAllowed()
{
    // A POSIX rename changes which file the name points to, while descriptors already open keep
    // the old file.
    return true;
}

QByteArray ErrnoName(int err)
{
    // strerrorname_np is a GNU C library function that gives the constant's name, such as
    // "ENOENT".
    return strerrorname_np(err);
}

int UnwordedErrno()
{
    return EHWPOISON;
}

QList<int> SystemOnlyErrnos()
{
    // The list tests use for the errno values only this system's C library defines.
    return {EDQUOT, ESTALE, ENOMEDIUM, EREMOTEIO, EUCLEAN, EHOSTDOWN};
}
