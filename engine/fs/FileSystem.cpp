// What the open folder does alike on every system; the system calls are in
// FileSystem_posix.cpp and FileSystem_win.cpp.
#include "engine/fs/FileSystem.h"

#include "engine/fs/SystemSide.h"

#include <cerrno>

QByteArray Folder::Target(const QByteArray &name) const
{
    // The path is carried with '/' on Windows too (FolderPath); messages show it there with
    // backslashes.
    return path_.endsWith('/') ? QByteArray(path_ + name) : QByteArray(path_ + '/' + name);
}

namespace fsside {

int ReadWhole(const FileStat &st, qint64 limit, const ReadBlock &read, QByteArray &content)
{
    content.clear();
    int err = !st.regular ? EINVAL : st.size > limit ? EFBIG : 0;
    // One byte more than the size said, to see a file that grew meanwhile.
    if (!err)
        content.resize(qsizetype(st.size) + 1);
    qsizetype done = 0;
    while (!err) {
        const qint64 n = read(content.data() + done, content.size() - done, err);
        if (n <= 0)
            break;
        done += qsizetype(n);
        if (done > limit)
            err = EFBIG;
        else if (done == content.size())
            content.resize(content.size() * 2);
    }
    content.resize(err ? 0 : done);
    return err;
}

} // namespace fsside
