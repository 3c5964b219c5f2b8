#include "core/FileKind.h"

#include <sys/stat.h>

bool IsRegularFile(const QByteArray &path)
{
    if (path.isEmpty() || path.contains('\0'))
        return false;
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}
