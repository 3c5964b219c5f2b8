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

// Runs the operation to its end and returns 0 on success, non-zero otherwise.
int SHFileOperationA(SHFILEOPSTRUCTA *lpFileOp);
