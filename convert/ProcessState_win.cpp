/*
 * The Windows side: a process is gone when its id is unknown or it has an exit code.
 */
#include "convert/ProcessState.h"

#include <windows.h>

namespace convert {

qint64 OwnProcessId()
{
    return GetCurrentProcessId();
}

bool ProcessIsGone(qint64 pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER; // no process has that id
    DWORD code = 0;
    // A running process reports STILL_ACTIVE, so one that ended with that very code still reads as
    // running.
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

} // namespace convert
