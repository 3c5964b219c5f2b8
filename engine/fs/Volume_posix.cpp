// The volume's facts from /proc/self/mountinfo, statfs and sysfs; the FAT's width from its count
// of clusters, which is what defines it (fewer than 4085: FAT12, fewer than 65525: FAT16).
#include "engine/fs/Volume.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct MountLine {
    QByteArray point, type, source;
};

// mountinfo escapes a space, tab, newline and backslash as an octal \ooo.
QByteArray Unescaped(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int c = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(c));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

MountLine MountOf(dev_t dev)
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wanted = QByteArray::number(major(dev)) + ':' + QByteArray::number(minor(dev));
    MountLine found;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        const qsizetype dash = f.indexOf("-");
        if (f.size() < 5 || f[2] != wanted || dash < 0 || dash + 2 >= f.size())
            continue;
        // The last mount of the device on a point is the one that shows.
        found = {Unescaped(f[4]), f[dash + 1], Unescaped(f[dash + 2])};
    }
    return found;
}

// The name in a boot sector, where the volume's device can be read: the one sure way to tell
// NTFS from exFAT behind FUSE's «fuseblk».
QString BootSectorName(const QByteArray &source)
{
    if (!source.startsWith("/dev/"))
        return {};
    const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char sector[512] = {};
    const ssize_t n = ::pread(fd, sector, sizeof sector, 0);
    ::close(fd);
    if (n != sizeof sector)
        return {};
    const QByteArray oem(sector + 3, 8);
    if (oem == "NTFS    ")
        return QStringLiteral("NTFS");
    if (oem == "EXFAT   ")
        return QStringLiteral("exFAT");
    if (QByteArray(sector + 82, 8) == "FAT32   ")
        return QStringLiteral("FAT32");
    if (QByteArray(sector + 54, 5) == "FAT16" || QByteArray(sector + 54, 5) == "FAT12")
        return QString::fromLatin1(QByteArray(sector + 54, 5));
    return {};
}

QString FatWidth(const struct statfs &fs)
{
    // fusefat counts the clusters as its inodes; the kernel's driver has no inodes to count and
    // gives the clusters as its blocks.
    const unsigned long long clusters = fs.f_files > 0 ? fs.f_files : fs.f_blocks;
    if (clusters == 0)
        return QStringLiteral("FAT");
    if (clusters < 4085)
        return QStringLiteral("FAT12");
    return clusters < 65525 ? QStringLiteral("FAT16") : QStringLiteral("FAT32");
}

int PartitionOf(const QByteArray &source)
{
    if (!source.startsWith("/dev/"))
        return 0;
    QByteArray name = source.mid(source.lastIndexOf('/') + 1);
    QFile file(QStringLiteral("/sys/class/block/") + QString::fromLocal8Bit(name) +
               QStringLiteral("/partition"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toInt();
}

void Walk(int dirFd, dev_t dev, VolumeCount &count, qint64 atMost)
{
    DIR *dir = fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        count.complete = false;
        return;
    }
    qint64 here = 0;
    while (const dirent *e = readdir(dir)) {
        if (qstrcmp(e->d_name, ".") == 0 || qstrcmp(e->d_name, "..") == 0)
            continue;
        if (count.files + count.folders >= atMost) {
            count.complete = false;
            break;
        }
        struct stat st {};
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            count.complete = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            ++count.folders;
            if (st.st_dev != dev)
                continue; // another volume mounted on it: its files are not the device's
            const int sub =
                openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (sub < 0)
                count.complete = false;
            else
                Walk(sub, dev, count, atMost);
        } else {
            ++count.files;
            ++here;
        }
    }
    count.mostInOneFolder = std::max(count.mostInOneFolder, here);
    closedir(dir);
}

} // namespace

VolumeFacts VolumeOf(const QByteArray &folder)
{
    VolumeFacts facts;
    struct stat st {};
    struct statfs fs {};
    if (::stat(folder.constData(), &st) != 0 || ::statfs(folder.constData(), &fs) != 0)
        return facts;
    const MountLine mount = MountOf(st.st_dev);
    if (mount.point.isEmpty())
        return facts;
    facts.known = true;
    facts.root = mount.point;
    facts.partition = PartitionOf(mount.source);
    const QByteArray &type = mount.type;
    if (type == "vfat" || type == "msdos" || type == "fuse.fusefat")
        facts.fileSystem = FatWidth(fs);
    else if (type == "exfat" || type.startsWith("fuse.exfat") || type == "fuse.fuse-exfat")
        facts.fileSystem = QStringLiteral("exFAT");
    else if (type == "ntfs" || type == "ntfs3" || type == "fuse.ntfs-3g")
        facts.fileSystem = QStringLiteral("NTFS");
    else if (type == "fuseblk")
        // exfat-fuse and ntfs-3g both mount as this; the boot sector tells them apart.
        facts.fileSystem = BootSectorName(mount.source);
    if (facts.fileSystem.isEmpty())
        facts.fileSystem = QString::fromLocal8Bit(type);
    return facts;
}

VolumeCount CountOnVolume(const QByteArray &root, qint64 atMost)
{
    VolumeCount count;
    struct stat st {};
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        count.complete = false;
        return count;
    }
    Walk(fd, st.st_dev, count, atMost);
    return count;
}
