/*
 * Thin POSIX wrappers behind the media I/O. They open descriptors for reading, writing and
 * appending, fill a FileState from fstat, retry reads and writes interrupted by a signal, and
 * convert path bytes to and from QString through Qt's file-name codec. Read, write and seek pass
 * the system result through unchanged, negative with errno set on failure.
 */
#include "media/FileIo.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media::detail {

int OpenForReading(const QByteArray &path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO or device; SourceFile::Open then turns such
    // a non-regular file away by its state.
    return ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

int OpenForWriting(const QByteArray &path)
{
    // Existing content is cut to zero; a new file gets mode 0644 before the umask.
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

int OpenForAppending(const QByteArray &path)
{
    return ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

bool StateOf(int fd, FileState *state)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    state->regular = S_ISREG(st.st_mode);
    state->size = st.st_size;
    state->links = qint64(st.st_nlink);
    // Times are whole nanoseconds, e.g. tv_sec 2 and tv_nsec 5 give 2000000005, so
    // SourceFile::Changed sees sub-second edits.
    state->modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state->changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

qint64 ReadFrom(int fd, void *buffer, int size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size_t(size));
        // Only EINTR is retried; any count, including 0 at end of file, or any other error returns
        // at once with errno left from the call.
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

qint64 WriteTo(int fd, const void *buffer, int size)
{
    for (;;) {
        const ssize_t n = ::write(fd, buffer, size_t(size));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

qint64 SeekIn(int fd, qint64 offset, int whence)
{
    return ::lseek(fd, off_t(offset), whence);
}

bool CloseFile(int fd)
{
    return ::close(fd) == 0;
}

} // namespace media::detail

namespace media {

QString QtFileName(const QByteArray &path)
{
    // decodeName uses the local 8-bit file-name encoding, and encodeName below is its inverse.
    return QFile::decodeName(path);
}

QByteArray PathOfQtFileName(const QString &name)
{
    return QFile::encodeName(name);
}

} // namespace media
