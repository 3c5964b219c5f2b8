#pragma once
// How a playlist file is opened and read: the one system-dependent part of ReadPlaylist, with
// one side per system (PlaylistFile_posix.cpp, PlaylistFile_win.cpp). Errors are errno values,
// worded by core/ErrorText.h.
#include <QByteArray>

#include <cstdint>

class PlaylistFile {
public:
    enum class Opened { Yes, Failed, NotRegular };

    PlaylistFile() = default;
    ~PlaylistFile();
    PlaylistFile(const PlaylistFile &) = delete;
    PlaylistFile &operator=(const PlaylistFile &) = delete;

    // Opens a regular file for reading. A folder fails with EISDIR; a device or a pipe, which
    // may never end, is NotRegular. err is set when it Failed.
    Opened Open(const QByteArray &fileName, int &err);
    // The file's size when it was opened.
    qint64 Size() const { return size_; }
    // Up to `size` bytes into `data`: how many were read, 0 at the end, or -1 with err set.
    qint64 Read(char *data, qint64 size, int &err);

private:
    std::intptr_t handle_ = -1; // a descriptor on POSIX, a HANDLE on Windows
    qint64 size_ = 0;
};
