#include "playlist/PlaylistFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PlaylistFile::~PlaylistFile()
{
    // A failed close of a file only read loses nothing.
    if (handle_ >= 0)
        ::close(int(handle_));
}

// O_NONBLOCK keeps a FIFO given by mistake from hanging the open; reads from a regular file
// are not affected by it.
PlaylistFile::Opened PlaylistFile::Open(const QByteArray &fileName, int &err)
{
    if (fileName.contains('\0')) {
        err = EINVAL;
        return Opened::Failed;
    }
    const int fd = ::open(fileName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        err = errno;
        return Opened::Failed;
    }
    struct stat st;
    Opened opened = Opened::Yes;
    if (::fstat(fd, &st) != 0) {
        err = errno;
        opened = Opened::Failed;
    } else if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
        opened = Opened::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        opened = Opened::NotRegular;
    }
    if (opened != Opened::Yes) {
        ::close(fd);
        return opened;
    }
    handle_ = fd;
    size_ = st.st_size;
    return opened;
}

qint64 PlaylistFile::Read(char *data, qint64 size, int &err)
{
    for (;;) {
        const ssize_t got = ::read(int(handle_), data, size_t(size));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            err = errno;
            return -1;
        }
    }
}
