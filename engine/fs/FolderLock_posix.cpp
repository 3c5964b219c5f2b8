// The folder's lock on Linux: flock on a descriptor of the folder itself. flock belongs to the
// open file description, so the run's other descriptors of the folder neither take nor drop it;
// tmpfs, ext4 and FUSE mounts (fusefat, exfat-fuse) keep it in the kernel.
#include "engine/fs/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<FolderLock> FolderLock::TryTake(const QByteArray &folder, int &err)
{
    // A folder removed and made again while its lock was waited for is another folder: the
    // lock is taken again on the one the path names now.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            err = errno;
            return nullptr;
        }
        int rc;
        do
            rc = flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            err = errno == EWOULDBLOCK ? EBUSY : errno;
            close(fd);
            return nullptr;
        }
        struct stat held {
        }, named{};
        if (fstat(fd, &held) == 0 && stat(folder.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            err = 0;
            return std::unique_ptr<FolderLock>(new FolderLock(fd));
        }
        close(fd);
    }
    err = EBUSY;
    return nullptr;
}

FolderLock::~FolderLock()
{
    close(int(handle_)); // the lock goes with its descriptor
}

bool IsFolderLockName(const QByteArray &)
{
    return false; // the folder itself is locked: no file of its own
}
