#pragma once
// Whether the process that left a temporary folder still runs, one side per system
// (ProcessState_posix.cpp, ProcessState_win.cpp).
#include <QtGlobal>

namespace convert {

qint64 OwnProcessId();
// True only when no process has that id (a process we may not look at still runs).
bool ProcessIsGone(qint64 pid);

} // namespace convert
