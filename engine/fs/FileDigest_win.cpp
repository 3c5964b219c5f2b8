// The digest's open on Windows: the wide-character call with the path decoded as the program
// decodes it (long paths get their \\?\ form), shared so that a player holding the file open
// does not keep it from being read.
#include "core/WidePath.h"
#include "engine/fs/SystemSide.h"

#include <QFile>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace fsside {

bool OpenToRead(const QByteArray &path, QFile &file)
{
    const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // QFile reads a C runtime descriptor; the descriptor owns the handle from here on.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return false;
    }
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    _close(fd);
    return false;
}

} // namespace fsside
