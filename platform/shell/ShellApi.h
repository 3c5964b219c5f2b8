#pragma once
// The file operation of the desktop shell, as this program calls it: one request record that
// names a double-NUL-terminated list of source files and a destination folder.
#include <cstdint>

using HWND = void *;
using UINT = unsigned int;
using BOOL = int;
using LPVOID = void *;
using LPCSTR = const char *;
using FILEOP_FLAGS = std::uint16_t;

constexpr UINT FO_COPY = 0x0002;

struct SHFILEOPSTRUCTA {
    HWND hwnd;
    UINT wFunc;
    LPCSTR pFrom; // path NUL path NUL ... NUL NUL
    LPCSTR pTo;   // destination folder, NUL-terminated
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCSTR lpszProgressTitle;
};

// What SHFileOperationA returns. Only 0 means that every listed file is now in the folder
// (copied, already there identical, or skipped because the user chose so).
enum ShellResult : int {
    ShellOk = 0,
    ShellCancelled = 1,      // the user cancelled: a question or the progress dialog
    ShellFilesFailed = 2,    // at least one file was not copied (an error, a refused clash, FAT)
    ShellBadRequest = 3,     // no record, an operation other than FO_COPY, no source or target
    ShellEmptySource = 4,    // the source list names no file
    ShellBadDestination = 5, // the destination is missing, not a folder, or cannot be opened
    ShellNotEnoughSpace = 6, // too little free space and nobody could agree to go on
    ShellFlushFailed = 7,    // the files were written but could not be flushed to the device
    ShellDeviceLost = 8,     // the destination or a source's volume went away during the copy
};

// Runs the operation to its end and returns 0 on success, a ShellResult otherwise. With a
// QApplication it shows progress and asks its questions in dialogs, keeping the window painted;
// without one (a console program, a test) it asks nothing: a name clash is an error for that
// file, too little space refuses the copy, and nothing is ever replaced.
int SHFileOperationA(SHFILEOPSTRUCTA *lpFileOp);
