/*
 * The POSIX terminal: bytes pass through unchanged, the width comes from stderr's terminal, and
 * SIGINT, SIGTERM and SIGHUP set the copy's cancel flag.
 */
#include "cli/Console.h"

#include <QFileInfo>

#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Null until CatchInterrupts runs, so a signal before then sets nothing.
std::atomic<bool> *interruptFlag = nullptr;

extern "C" void SetInterruptFlag(int)
{
    if (interruptFlag)
        *interruptFlag = true;
}

} // namespace

namespace Console {

void Start() {}

void Write(FILE *to, QByteArrayView utf8)
{
    std::fwrite(utf8.data(), 1, size_t(utf8.size()), to);
}

bool ReadLine(QByteArray &utf8)
{
    utf8.clear();
    char buffer[256];
    // A line longer than 255 bytes takes several reads until its '\n' arrives.
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        utf8.append(buffer);
        if (utf8.endsWith('\n'))
            return true;
    }
    // A last line without '\n' before end of input still counts as read.
    return !utf8.isEmpty();
}

int Columns()
{
    struct winsize ws {};
    // The ioctl fails when stderr is a file or pipe, which gives 80.
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
}

bool IsInteractive()
{
    return isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
}

void CatchInterrupts(std::atomic<bool> &flag)
{
    interruptFlag = &flag;
    struct sigaction sa {};
    sa.sa_handler = SetInterruptFlag;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND; // a second Ctrl-C ends the program at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

QString ProgramFolder()
{
    // canonicalFilePath follows the /proc link to the executable itself.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
        .absolutePath();
}

} // namespace Console
