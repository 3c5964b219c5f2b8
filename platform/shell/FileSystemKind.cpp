#include "platform/shell/FileSystemKind.h"

#include "platform/core/DisplayText.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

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

} // namespace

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

bool IsFatForbidden(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    return b < 0x20 || b == 0x7F || byte == '"' || byte == '*' || byte == ':' || byte == '<' ||
           byte == '>' || byte == '?' || byte == '\\' || byte == '|';
}

QByteArray FatSafeName(const QByteArray &name)
{
    QByteArray safe = name;
    for (char &c : safe) {
        if (IsFatForbidden(c))
            c = '_';
    }
    return safe;
}

namespace {

constexpr qsizetype kNameMax = 255;

// How long the name is by the measure of the file system.
qsizetype NameLength(const QByteArray &name, FileSystemKind kind)
{
    if (kind == FileSystemKind::Ordinary || !IsValidUtf8(name))
        return name.size();
    return QString::fromUtf8(name).size();
}

} // namespace

QByteArray FitName(const QByteArray &name, FileSystemKind kind)
{
    if (NameLength(name, kind) <= kNameMax)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0)
        return FitStem(name, {}, kind);
    return FitStem(name.left(dot), name.mid(dot), kind);
}

QByteArray FitStem(QByteArray stem, const QByteArray &tail, FileSystemKind kind)
{
    const QByteArray whole = stem + tail;
    while (!stem.isEmpty() && NameLength(stem + tail, kind) > kNameMax) {
        // Drop the last character: its UTF-8 continuation bytes, then its lead byte.
        qsizetype cut = stem.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.truncate(cut);
    }
    // With no stem left the name cannot be made to fit; it fails as it stands.
    return stem.trimmed().isEmpty() ? whole : stem + tail;
}
