/*
 * The POSIX side: signal 0 sends nothing, and only ESRCH says no process has that id.
 */
#include "convert/ProcessState.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace convert {

qint64 OwnProcessId()
{
    return ::getpid();
}

bool ProcessIsGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace convert
