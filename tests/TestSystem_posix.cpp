#include "tests/TestSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool WriteBytesFile(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

QByteArray ReadBytesFile(const QByteArray &path)
{
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    char buffer[4096];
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

bool SetFileTimes(const QByteArray &path, qint64 sec)
{
    const struct timespec t[2] = {{time_t(sec), 0}, {time_t(sec), 0}};
    return utimensat(AT_FDCWD, path.constData(), t, 0) == 0;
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
    return ::chmod(path.constData(), 0) == 0
               ? QString()
               : QStringLiteral("chmod: ") + QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray ErrnoName(int err)
{
    return strerrorname_np(err);
}

int UnwordedErrno()
{
    return EHWPOISON;
}

QList<int> SystemOnlyErrnos()
{
    return {EDQUOT, ESTALE, ENOMEDIUM, EREMOTEIO, EUCLEAN, EHOSTDOWN};
}
