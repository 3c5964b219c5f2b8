#pragma once
// The file operation of the desktop shell, as this program calls it: one request record that
// names a double-NUL-terminated list of source files and a destination folder, or with
// FOF_MULTIDESTFILES one destination path per source, and hands back the names actually used
// when asked to.
#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>

// A window handle as Windows and Qt's own headers declare it, so that the two declarations
// agree in a unit that includes Qt's widgets on Windows.
struct HWND__;
using HWND = HWND__ *;
using UINT = unsigned int;
using BOOL = int;
using LPVOID = void *;
using LPSTR = char *;
using LPCSTR = const char *;
using FILEOP_FLAGS = std::uint16_t;

struct CopyOptions;
struct CopyReport;

constexpr UINT FO_COPY = 0x0002;

// pTo lists one destination path per source, in the same order (all in one folder here).
constexpr FILEOP_FLAGS FOF_MULTIDESTFILES = 0x0001;
// hNameMappings receives the names actually used, to be freed with SHFreeNameMappings.
constexpr FILEOP_FLAGS FOF_WANTMAPPINGHANDLE = 0x0020;

// One listed source and where its copy is in the folder after the operation: pszNewPath is
// null when it is not there (missing, failed, skipped, or not reached before a cancel).
struct SHNAMEMAPPINGA {
    LPSTR pszOldPath;
    LPSTR pszNewPath;
    int cchOldPath;
    int cchNewPath;
};

// What hNameMappings points to: one mapping per listed source, in list order.
struct HANDLETOMAPPINGS {
    UINT uNumberOfMappings;
    SHNAMEMAPPINGA *lpSHNameMapping;
};

// This program's one addition to the request: a file that the operation makes itself after
// the listed ones, from what became of them, so that a list of the copies can lie beside
// them. It is treated like a listed file: written so that its name never shows half of it,
// asked about by the same clash question, left alone when a file of the same bytes is there,
// counted in the free space, last in a FAT folder, synced with the rest, and never written
// after a cancel.
struct SHMADEFILEA {
    LPCSTR pszName;   // its name in the destination folder
    LPCSTR pszOrigin; // the file it is made from (may be null): never replaced by it
    // The content from one mapping per listed source; nullopt makes no file. Called on the
    // operation's own thread: once with the names planned, before anything is written, and
    // once with the names used, after the listed files.
    std::function<std::optional<QByteArray>(const HANDLETOMAPPINGS &)> make;
};

struct SHFILEOPSTRUCTA {
    HWND hwnd;
    UINT wFunc;
    LPCSTR pFrom; // path NUL path NUL ... NUL NUL
    LPCSTR pTo;   // destination folder, NUL-terminated; or with FOF_MULTIDESTFILES, a list
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings; // a HANDLETOMAPPINGS after a request with FOF_WANTMAPPINGHANDLE
    LPCSTR lpszProgressTitle;
    const SHMADEFILEA *pMadeFile; // none (null): no file is made
    // This program's other addition: the engine's options whole (CopyEngine.h), as a copy
    // session makes them: target names, the made playlist, the folder's record, what an update
    // and a conversion add. FOF_MULTIDESTFILES and pMadeFile, when given too, take the place of
    // its names and its made file. None (null): a copy as above, that keeps no record.
    const CopyOptions *pOptions;
    // And its last: when set, receives the engine's report whole (every file's outcome, the
    // removals, the made files), for whoever shows or counts what the operation did.
    CopyReport *pReport;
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
// file, too little space refuses the copy, and nothing is ever replaced. The policies of
// pOptions, when given, are the caller's decision and kept as they are.
int SHFileOperationA(SHFILEOPSTRUCTA *lpFileOp);

// Frees what a request with FOF_WANTMAPPINGHANDLE left in hNameMappings; null is allowed.
void SHFreeNameMappings(LPVOID hNameMappings);
