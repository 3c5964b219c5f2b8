#include "core/FileKind.h"

#include "core/DisplayText.h"

#include <QHash>
#include <QString>

#include <dirent.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/statfs.h>

bool IsRegularFile(const QByteArray &path, SeenFile *seen)
{
    if (path.isEmpty() || path.contains('\0'))
        return false;
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (seen)
        *seen = {st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_dev, st.st_ino};
    return true;
}

namespace {

// The kinds of file system that Linux mounts with names compared without case.
bool IgnoresCase(const struct statfs &fs)
{
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44:     // FAT (vfat, msdos)
    case 0x2011BAB0: // exFAT
    case 0x5346544e: // NTFS (ntfs)
    case 0x7366746e: // NTFS (ntfs3)
    case 0xFF534D42: // a Windows share (cifs)
    case 0xFE534D42: // a Windows share (smb2)
    case 0x517B:     // a Windows share (smbfs)
        return true;
    default: return false;
    }
}

constexpr unsigned long kFuse = 0x65735546;

// The name with every letter in the other case, or empty when it has none that changes.
QByteArray OtherCase(const QByteArray &name)
{
    QString text = DecodeForDisplay(name);
    bool changed = false;
    for (QChar &c : text) {
        const QChar other = c.isUpper() ? c.toLower() : c.toUpper();
        changed = changed || other != c;
        c = other;
    }
    return changed && IsValidUtf8(name) ? text.toUtf8() : QByteArray();
}

// Whether the file system of `path` (a regular file on device `device`) takes names without
// case, asked once per device: a FUSE driver (fusefat, exfat-fuse, ntfs-3g) says nothing of
// itself, so the file is looked for under its name in the other case.
std::optional<bool> DeviceIgnoresCase(const QByteArray &path, const struct stat &st)
{
    static std::mutex mutex;
    static QHash<quint64, bool> known;
    {
        std::lock_guard lock(mutex);
        if (const auto at = known.constFind(st.st_dev); at != known.cend())
            return *at;
    }
    struct statfs fs;
    if (::statfs(path.constData(), &fs) != 0)
        return std::nullopt;
    bool ignores = IgnoresCase(fs);
    if (static_cast<unsigned long>(fs.f_type) == kFuse) {
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray other = OtherCase(path.mid(slash + 1));
        if (other.isEmpty())
            return std::nullopt; // asked again with a name that tells
        // Such a driver may number the file anew for each name it is looked up by.
        struct stat o;
        ignores = ::stat(QByteArray(path.left(slash + 1) + other).constData(), &o) == 0 &&
                  o.st_dev == st.st_dev && S_ISREG(o.st_mode) && o.st_size == st.st_size &&
                  o.st_mtim.tv_sec == st.st_mtim.tv_sec && o.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
    }
    std::lock_guard lock(mutex);
    known.insert(st.st_dev, ignores);
    return ignores;
}

} // namespace

QByteArray SpelledOnDisk(const QByteArray &path, const SeenFile *seen)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (path.isEmpty() || path.contains('\0') || slash + 1 >= path.size())
        return path;
    struct stat st {};
    if (seen && seen->size >= 0) {
        st.st_dev = seen->device;
        st.st_ino = seen->inode;
        st.st_size = seen->size;
        st.st_mtim.tv_sec = seen->mtimeSec;
        st.st_mtim.tv_nsec = seen->mtimeNsec;
    } else if (::stat(path.constData(), &st) != 0) {
        return path;
    }
    if (!DeviceIgnoresCase(path, st).value_or(false))
        return path;
    const QByteArray folder = slash < 0 ? QByteArray(".") : path.left(slash + 1);
    const QByteArray name = path.mid(slash + 1);
    const QString wanted = DecodeForDisplay(name).toCaseFolded();
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return path;
    QByteArray found;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (entry == name) { // spelled as it is
            found.clear();
            break;
        }
        if (found.isEmpty() && DecodeForDisplay(entry).toCaseFolded() == wanted)
            found = entry;
    }
    ::closedir(dir);
    return found.isEmpty() ? path : path.left(slash + 1) + found;
}
