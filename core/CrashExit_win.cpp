#include "core/CrashExit.h"

#include <cwchar>
#include <windows.h>

namespace {

// Runs on the faulting thread with the process in an unknown state: no allocation and no lock
// of the program's; one line to stderr (as the console's own text: wide on a console, UTF-8
// otherwise) and the end.
LONG WINAPI EndProcess(EXCEPTION_POINTERS *fault)
{
    const EXCEPTION_RECORD &record = *fault->ExceptionRecord;
    wchar_t line[160];
    const int size =
        std::swprintf(line, sizeof line / sizeof *line,
                      L"Аварийное завершение программы: исключение 0x%08lX по "
                      L"адресу 0x%p\n",
                      static_cast<unsigned long>(record.ExceptionCode), record.ExceptionAddress);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0, mode = 0;
    if (size > 0 && err != INVALID_HANDLE_VALUE && err != nullptr) {
        if (GetConsoleMode(err, &mode)) {
            WriteConsoleW(err, line, DWORD(size), &written, nullptr);
        } else {
            char utf8[480];
            const int bytes =
                WideCharToMultiByte(CP_UTF8, 0, line, size, utf8, sizeof utf8, nullptr, nullptr);
            if (bytes > 0)
                WriteFile(err, utf8, DWORD(bytes), &written, nullptr);
        }
    }
    TerminateProcess(GetCurrentProcess(), UINT(record.ExceptionCode));
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void EndOnCrash()
{
    SetUnhandledExceptionFilter(&EndProcess);
}
