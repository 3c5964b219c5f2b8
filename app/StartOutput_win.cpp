#include "app/StartOutput.h"

#include <windows.h>

#include <string>

namespace {

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Redirected to a file or a pipe (cmd's «>», a script): that handle is the program's own.
bool IsRedirected(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

bool WriteAll(HANDLE handle, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.constData() + done, DWORD(bytes.size() - done), &written,
                       nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

bool WriteConsoleText(HANDLE handle, const QString &text)
{
    const std::wstring wide = text.toStdWString();
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr) != 0;
}

} // namespace

void WriteStartText(FILE *to, const QString &text)
{
    const DWORD which = to == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    const HANDLE handle = GetStdHandle(which);
    if (IsRedirected(handle) && WriteAll(handle, text.toUtf8()))
        return;
    if (IsConsole(handle) && WriteConsoleText(handle, text))
        return;
    // Started from cmd.exe or PowerShell: a windowed program is given no console, but may
    // write to the one it was started from.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool done = console != INVALID_HANDLE_VALUE &&
                          WriteConsoleText(console, QStringLiteral("\r\n") + text);
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        FreeConsole();
        if (done)
            return;
    }
    // Started from Explorer or a shortcut: no console anywhere.
    const std::wstring wide = text.toStdWString();
    MessageBoxW(nullptr, wide.c_str(), L"Listhauler",
                MB_OK | (to == stderr ? MB_ICONWARNING : MB_ICONINFORMATION));
}

QString MoreHelpText()
{
    return QStringLiteral("Подробнее: README.txt в папке программы\n");
}
