// A pass-through FUSE file system that answers every lookup and every attribute request only
// after a fixed delay, as a network share or a slow USB disk does: the ground on which the
// existence checks of a large playlist are measured and tested. Nothing is cached by the
// kernel, so each stat() pays the delay again.
//
//   lh_slowfs ROOT MOUNTPOINT DELAY_MICROSECONDS [fuse options, e.g. -f]
//
// Read-only. Many requests are served at once (up to 128 threads), as a real share would.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string root;
useconds_t delayUs = 0;

std::string Real(const char *path)
{
    return root + path;
}

void *Init(fuse_conn_info *, fuse_config *cfg)
{
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->use_ino = 1;
    return nullptr;
}

// The high-level library serves the kernel's lookups through this call too.
int GetAttr(const char *path, struct stat *st, fuse_file_info *fi)
{
    if (delayUs > 0)
        usleep(delayUs);
    const int rc = fi ? fstat(int(fi->fh), st) : lstat(Real(path).c_str(), st);
    return rc == 0 ? 0 : -errno;
}

int ReadLink(const char *path, char *buf, size_t size)
{
    const ssize_t n = readlink(Real(path).c_str(), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

int ReadDir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *,
            fuse_readdir_flags)
{
    DIR *dir = opendir(Real(path).c_str());
    if (!dir)
        return -errno;
    while (const dirent *e = readdir(dir)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = mode_t(DTTOIF(e->d_type));
        if (fill(buf, e->d_name, &st, 0, fuse_fill_dir_flags(0)) != 0)
            break;
    }
    closedir(dir);
    return 0;
}

int Open(const char *path, fuse_file_info *fi)
{
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = open(Real(path).c_str(), fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int Read(const char *, char *buf, size_t size, off_t offset, fuse_file_info *fi)
{
    const ssize_t n = pread(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int Release(const char *, fuse_file_info *fi)
{
    close(int(fi->fh));
    return 0;
}

int StatFs(const char *path, struct statvfs *st)
{
    return statvfs(Real(path).c_str(), st) == 0 ? 0 : -errno;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: lh_slowfs ROOT MOUNTPOINT DELAY_MICROSECONDS [options]\n");
        return 2;
    }
    char *resolved = realpath(argv[1], nullptr);
    if (!resolved) {
        std::perror(argv[1]);
        return 1;
    }
    root = resolved;
    std::free(resolved);
    if (root == "/")
        root.clear();
    delayUs = useconds_t(std::strtoul(argv[3], nullptr, 10));

    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.read = Read;
    ops.release = Release;
    ops.statfs = StatFs;

    std::vector<char *> args = {argv[0], argv[2]};
    static char options[] = "-oro,default_permissions,fsname=lh_slowfs,max_threads=128,"
                            "max_idle_threads=128";
    args.push_back(options);
    for (int i = 4; i < argc; ++i)
        args.push_back(argv[i]);
    return fuse_main(int(args.size()), args.data(), &ops, nullptr);
}
