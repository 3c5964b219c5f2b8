#include "core/CommandLine.h"

#include "core/WidePath.h"

#include <windows.h>
// CommandLineToArgvW. Our own stand-in for the shell's file operation (platform/shell/ShellApi.h)
// is never in the same unit as the system's shellapi.h.
#include <shellapi.h>

namespace {

QByteArray InAnsiCodePage(const wchar_t *wide)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    QByteArray bytes(size - 1, Qt::Uninitialized);
    WideCharToMultiByte(CP_ACP, 0, wide, -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

} // namespace

QList<QByteArray> SystemArguments(int argc, char *const *argv)
{
    QList<QByteArray> arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));

    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return arguments;
    // argv may be the tail of the program's arguments, with Qt's own options (-platform …)
    // taken out of it: each argument is matched, from the end, to the wide argument that the
    // ANSI code page turns into the same bytes. One that matches none (a list built by a
    // caller, not the command line) keeps its bytes.
    int w = count - 1;
    for (int i = argc - 1; i >= 0 && w >= 1; --i) {
        int at = w;
        while (at >= 1 && InAnsiCodePage(wide[at]) != arguments[i])
            --at;
        if (at >= 1) {
            arguments[i] = PathBytes(wide[at]);
            w = at - 1;
        }
    }
    LocalFree(wide);
    // A path typed with '\', or handed over by Explorer, is carried with '/' as every path
    // from Qt's dialogs and drops already is: the reader, the engine and the writer take a
    // file's name from after the last '/'. No option of the programs holds a '\'.
    for (QByteArray &argument : arguments) {
        if (!argument.startsWith('-'))
            argument.replace('\\', '/');
    }
    return arguments;
}
