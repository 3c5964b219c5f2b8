// The digest's open on POSIX: the path's bytes as they are, whatever their encoding.
#include "engine/fs/SystemSide.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace fsside {

bool OpenToRead(const QByteArray &path, QFile &file)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

} // namespace fsside
