/*
 * POSIX path rules: '/' is the only separator and root, and names keep their bytes. A folder's
 * ".." is resolved by name only when the folder is a real directory. A file URI names a path only
 * on this machine.
 */
#include "playlist/PathSystem.h"

#include <sys/stat.h>
#include <unistd.h>

namespace PathSystem {

bool IsAbsolute(QByteArrayView path)
{
    return path.startsWith('/');
}

bool IsSeparator(char c)
{
    return c == '/';
}

char SeparatorFor(QByteArrayView)
{
    return '/';
}

qsizetype RootLength(QByteArrayView path)
{
    return path.startsWith('/') ? 1 : 0;
}

QByteArray Carried(QByteArray path)
{
    return path;
}

bool StepsBackByName(const QByteArray &folder)
{
    struct stat st {};
    // lstat does not follow a final link, so a folder that is itself a symbolic link, or that is
    // missing, gives false.
    return ::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray CurrentFolder()
{
    char cwd[4096];
    // A current folder longer than the buffer gives an empty result.
    return ::getcwd(cwd, sizeof cwd) == nullptr ? QByteArray() : QByteArray(cwd);
}

// Only this machine's files have a path: file:///a and file://localhost/a.
QByteArray FileUriPath(QByteArrayView host, const QByteArray &path)
{
    if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0)
        return {};
    return path;
}

} // namespace PathSystem
