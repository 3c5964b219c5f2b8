// The file-system seam on Linux: descriptors, *at() calls relative to the open folder, and
// the kind of file system from statfs and /proc/self/mountinfo.
#include "engine/fs/FileSystem.h"

#include "engine/fs/SystemSide.h"

#include "core/DisplayText.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray FoldedName(const QByteArray &name)
{
    return DecodeForDisplay(name).toLower().toUtf8();
}

} // namespace

QByteArray NameKey(const QByteArray &name, FileSystemKind kind)
{
    // FAT does not tell «A.mp3» from «a.mp3».
    return kind == FileSystemKind::Ordinary ? name : FoldedName(name);
}

bool NamesInUtf16(FileSystemKind kind)
{
    return kind != FileSystemKind::Ordinary;
}

bool WindowsNameRules(FileSystemKind kind)
{
    return kind != FileSystemKind::Ordinary;
}

QByteArray PathKey(const QByteArray &path)
{
    return path;
}

QByteArray FolderPath(const QByteArray &path)
{
    return path;
}

namespace {

void FromStat(const struct stat &s, FileStat &st)
{
    st.ok = true;
    st.regular = S_ISREG(s.st_mode);
    st.directory = S_ISDIR(s.st_mode);
    st.symlink = S_ISLNK(s.st_mode);
    st.size = s.st_size;
    st.mtimeSec = s.st_mtim.tv_sec;
    st.mtimeNsec = s.st_mtim.tv_nsec;
    st.ctimeSec = s.st_ctim.tv_sec;
    st.ctimeNsec = s.st_ctim.tv_nsec;
    st.device = s.st_dev;
    st.inode = s.st_ino;
    st.mode = s.st_mode & 07777;
}

constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kFuseMagic = 0x65735546;

// The file-system type that mountinfo gives for the mount with this device number.
QByteArray MountedType(dev_t dev)
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wanted = QByteArray::number(major(dev)) + ':' + QByteArray::number(minor(dev));
    // Not readLine(): /proc files report size 0, so read them whole.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields[2] != wanted)
            continue;
        const int dash = fields.indexOf("-");
        if (dash >= 0 && dash + 1 < fields.size())
            return fields[dash + 1];
    }
    return {};
}

FileSystemKind DetectFileSystem(int dirFd)
{
    struct statfs fs {};
    if (fstatfs(dirFd, &fs) != 0)
        return FileSystemKind::Ordinary;
    if (fs.f_type == kMsdosMagic)
        return FileSystemKind::Fat;
    if (fs.f_type == kExfatMagic)
        return FileSystemKind::ExFat;
    if (fs.f_type != kFuseMagic)
        return FileSystemKind::Ordinary;
    struct stat st {};
    if (fstat(dirFd, &st) != 0)
        return FileSystemKind::Ordinary;
    const QByteArray type = MountedType(st.st_dev);
    if (type == "fuse.fusefat" || type == "vfat" || type == "msdos")
        return FileSystemKind::Fat;
    // fuseblk is what exfat-fuse (and ntfs-3g) mount as; both want Windows-safe names.
    if (type == "fuseblk" || type == "exfat" || type == "fuse.exfat" || type == "fuse.fuse-exfat" ||
        type == "fuse.exfat-fuse")
        return FileSystemKind::ExFat;
    return FileSystemKind::Ordinary;
}

int Result(int rc)
{
    return rc == 0 ? 0 : errno;
}

} // namespace

int StatPath(const QByteArray &path, FileStat &st)
{
    st = {};
    struct stat s {};
    if (path.contains('\0'))
        return EINVAL;
    if (::stat(path.constData(), &s) != 0)
        return errno;
    FromStat(s, st);
    return 0;
}

bool IsLostVolumeError(int err)
{
    // A FUSE call in flight when its process dies gets ECONNABORTED, later ones ENOTCONN.
    return err == ENOTCONN || err == ECONNABORTED || err == ECONNRESET || err == EIO ||
           err == ENODEV || err == ENXIO || err == ESTALE || err == ETIMEDOUT || err == ENOMEDIUM;
}

bool IsInUseError(int)
{
    return false;
}

int CheckVolume(const QByteArray &folder)
{
    // statfs is asked of the file system itself (FUSE sends it to its process rather than
    // answer from a cache) and fails at once on a dead mount.
    struct statvfs fs {};
    if (statvfs(folder.constData(), &fs) != 0 && IsLostVolumeError(errno))
        return errno;
    return 0;
}

std::unique_ptr<Folder> Folder::Open(const QByteArray &path, int &err)
{
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    err = fd < 0 ? errno : 0;
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<Folder>(new Folder(path, fd));
}

Folder::~Folder()
{
    close(int(handle_));
}

FileSystemKind Folder::Kind() const
{
    if (kind_ < 0)
        kind_ = int(DetectFileSystem(int(handle_)));
    return FileSystemKind(kind_);
}

int Folder::Stat(const QByteArray &name, FileStat &st) const
{
    st = {};
    struct stat s {};
    if (fstatat(int(handle_), name.constData(), &s, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    FromStat(s, st);
    return 0;
}

int Folder::FreeSpace(qint64 &available, qint64 &block) const
{
    struct statvfs fs {};
    if (fstatvfs(int(handle_), &fs) != 0)
        return errno;
    block = qint64(fs.f_frsize);
    available = qint64(fs.f_bavail) * block;
    return block > 0 ? 0 : EINVAL;
}

int Folder::Read(const QByteArray &name, qint64 limit, QByteArray &content) const
{
    content.clear();
    const int fd = openat(int(handle_), name.constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    struct stat s {};
    int err = fstat(fd, &s) != 0 ? errno : 0;
    if (!err) {
        FileStat st;
        FromStat(s, st);
        err = fsside::ReadWhole(
            st, limit,
            [fd](char *data, qint64 size, int &readErr) -> qint64 {
                for (;;) {
                    const ssize_t n = read(fd, data, size_t(size));
                    if (n >= 0 || errno != EINTR) {
                        readErr = n < 0 ? errno : 0;
                        return n;
                    }
                }
            },
            content);
    }
    close(fd);
    return err;
}

int Folder::Rename(const QByteArray &from, const QByteArray &to, bool replace)
{
    const int dir = int(handle_);
    if (replace)
        return Result(renameat(dir, from.constData(), dir, to.constData()));
    if (renameat2(dir, from.constData(), dir, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    // No exclusive rename here (FAT through FUSE): look, then rename; the gap is microseconds.
    struct stat st {};
    if (fstatat(dir, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return Result(renameat(dir, from.constData(), dir, to.constData()));
}

int Folder::Remove(const QByteArray &name)
{
    return Result(unlinkat(int(handle_), name.constData(), 0));
}

int Folder::Truncate(const QByteArray &name, qint64 size)
{
    const int fd = openat(int(handle_), name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int err = ftruncate(fd, off_t(size)) == 0 ? 0 : errno;
    close(fd);
    return err;
}

int Folder::SetModified(const QByteArray &name, qint64 sec, qint64 nsec)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(sec), long(nsec)}};
    return Result(utimensat(int(handle_), name.constData(), times, AT_SYMLINK_NOFOLLOW));
}

int Folder::SetHidden(const QByteArray &name, bool hidden)
{
    // A leading dot hides a file here; Windows and most players look at FAT's attribute, which
    // the kernel's FAT driver sets by an ioctl. FUSE drivers pass that ioctl on to none of them
    // (fusefat answers ENOTTY), and exFAT has no such call: there the dot is all there is.
    if (Kind() != FileSystemKind::Fat)
        return 0;
    const int fd = openat(int(handle_), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    __u32 attributes = 0;
    int err = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0 ? 0 : errno;
    if (!err) {
        attributes = hidden ? (attributes | ATTR_HIDDEN) : (attributes & ~__u32(ATTR_HIDDEN));
        err = ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) == 0 ? 0 : errno;
    }
    close(fd);
    return err == ENOTTY || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL ? 0 : err;
}

int Folder::Sync()
{
    return Result(syncfs(int(handle_)));
}

int Folder::Lost() const
{
    struct statvfs fs {};
    if (fstatvfs(int(handle_), &fs) != 0 && IsLostVolumeError(errno))
        return errno;
    struct stat dir {};
    if (fstat(int(handle_), &dir) == 0 && dir.st_nlink == 0)
        return ENOENT; // the folder itself was removed
    return 0;
}

QList<QByteArray> Folder::Names(int &err) const
{
    QList<QByteArray> names;
    err = 0;
    const int fd = dup(int(handle_));
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        err = errno;
        if (fd >= 0)
            close(fd);
        return names;
    }
    rewinddir(dir);
    errno = 0;
    while (const struct dirent *e = readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(name);
        errno = 0;
    }
    err = errno;
    closedir(dir);
    return names;
}

int Folder::MakeFolder(const QByteArray &name)
{
    return Result(mkdirat(int(handle_), name.constData(), 0700));
}

int Folder::RemoveFolder(const QByteArray &name)
{
    return Result(unlinkat(int(handle_), name.constData(), AT_REMOVEDIR));
}
