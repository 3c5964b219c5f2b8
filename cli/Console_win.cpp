#include "cli/Console.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <algorithm>
#include <io.h>
#include <string>
#include <windows.h>

namespace {

std::atomic<bool> *interruptFlag = nullptr;
std::atomic<int> interrupts{0};

HANDLE HandleOf(FILE *stream)
{
    return stream == stderr ? GetStdHandle(STD_ERROR_HANDLE) : GetStdHandle(STD_OUTPUT_HANDLE);
}

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// The bytes of a character not yet whole at the end of the last write, per stream.
QByteArray &Pending(FILE *stream)
{
    static QByteArray out, err;
    return stream == stderr ? err : out;
}

// How many bytes at the end start a UTF-8 character that the bytes do not finish.
qsizetype UnfinishedTail(QByteArrayView bytes)
{
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const uchar c = uchar(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The second Ctrl-C is left to the system, which ends the program.
        if (interrupts.fetch_add(1) > 0)
            return FALSE;
        if (interruptFlag)
            *interruptFlag = true;
        // A closed console window ends the program when the handler returns: give the copy
        // a moment to remove its partial file first.
        if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
            event == CTRL_SHUTDOWN_EVENT)
            Sleep(4000);
        return TRUE;
    default: return FALSE;
    }
}

} // namespace

namespace Console {

void Start()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = GetStdHandle(which);
        DWORD mode = 0;
        if (IsConsole(handle) && GetConsoleMode(handle, &mode))
            SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

void Write(FILE *to, QByteArrayView utf8)
{
    const HANDLE handle = HandleOf(to);
    if (!IsConsole(handle)) {
        std::fwrite(utf8.data(), 1, size_t(utf8.size()), to);
        return;
    }
    std::fflush(to);
    QByteArray &pending = Pending(to);
    QByteArray bytes = pending + utf8.toByteArray();
    const qsizetype tail = UnfinishedTail(bytes);
    pending = bytes.last(tail);
    bytes.chop(tail);
    const std::wstring wide = QString::fromUtf8(bytes).toStdWString();
    for (size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<size_t>(wide.size() - done, 16384));
        if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0)
            break;
        done += written;
    }
}

bool ReadLine(QByteArray &utf8)
{
    utf8.clear();
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, stdin)) {
            utf8.append(buffer);
            if (utf8.endsWith('\n'))
                return true;
        }
        return !utf8.isEmpty();
    }
    std::wstring line;
    wchar_t buffer[256];
    DWORD got = 0;
    while (ReadConsoleW(input, buffer, 256, &got, nullptr) && got > 0) {
        line.append(buffer, got);
        if (line.back() == L'\n')
            break;
    }
    if (line.empty())
        return false;
    utf8 = QString::fromStdWString(line).toUtf8().replace("\r\n", "\n");
    return true;
}

int Columns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return 80;
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    return width > 0 ? width : 80;
}

bool IsInteractive()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           IsConsole(GetStdHandle(STD_ERROR_HANDLE));
}

void CatchInterrupts(std::atomic<bool> &flag)
{
    interruptFlag = &flag;
    SetConsoleCtrlHandler(&OnControl, TRUE);
}

QString ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2); // a long path (\\?\...): try again with room for it
    }
    QString folder = QString::fromStdWString(path).replace(u'\\', u'/');
    return folder.left(folder.lastIndexOf(u'/'));
}

} // namespace Console
