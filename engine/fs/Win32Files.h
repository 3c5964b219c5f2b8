#pragma once
// Windows only: what FileSystem_win.cpp and FileWriter_win.cpp share. Private to the engine.
#include "engine/fs/FileSystem.h"

#include <QByteArray>

#include <string>
#include <windows.h>

namespace win32files {

// 0 when Windows can make a file of this name in a folder; EINVAL for a name it would change
// or take for something else: a device (CON, PRN, AUX, NUL, COM1…COM9, LPT1…LPT9, with any
// extension), a name ending in a dot or a space (the system drops them silently), and
// <>:"/\|?* or a control character. ENAMETOOLONG past 255 UTF-16 units. A name in a
// sub-folder of the folder ("staging/1-0") is checked part by part.
int CheckName(const QByteArray &name);

// The wide path of a name in the folder.
std::wstring WideTarget(const Folder &folder, const QByteArray &name);

// What the engine needs to know of an open file.
int StatHandle(HANDLE file, FileStat &st);
// Opens a path for its attributes only; `follow` false opens a link itself.
HANDLE OpenForStat(const std::wstring &path, bool follow);

// Between FILETIME (100 ns steps since 1601) and the Unix seconds and nanoseconds the engine
// carries.
void FromFileTime(const FILETIME &time, qint64 &sec, qint64 &nsec);
FILETIME ToFileTime(qint64 sec, qint64 nsec);

// Lets go of a handle on every way out.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~OwnedHandle() { Close(); }
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;
    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // 0, or the error of the close.
    int Close();
    // Closes the handle held and takes `h`.
    void Reset(HANDLE h)
    {
        Close();
        h_ = h;
    }

private:
    HANDLE h_;
};

} // namespace win32files
