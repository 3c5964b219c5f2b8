#include "core/FileKind.h"

#include <sys/stat.h>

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
