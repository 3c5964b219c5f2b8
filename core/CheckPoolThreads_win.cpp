#include "core/CheckPoolThreads.h"

#include <process.h>
#include <windows.h>

namespace {

struct Start {
    void (*main)(void *);
    void *argument;
};

unsigned __stdcall Run(void *start)
{
    const Start s = *static_cast<Start *>(start);
    delete static_cast<Start *>(start);
    s.main(s.argument);
    return 0;
}

} // namespace

namespace CheckThreads {

bool Start(void (*main)(void *), void *argument, size_t stackBytes, std::uintptr_t &handle)
{
    auto *start = new ::Start{main, argument};
    // _beginthreadex, not CreateThread: the thread uses the C library. The size is a
    // reservation, so 32 threads reserve 8 MiB of address space, not 32 default megabytes.
    const std::uintptr_t thread = _beginthreadex(nullptr, unsigned(stackBytes), &Run, start,
                                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0) {
        delete start;
        return false;
    }
    handle = thread;
    return true;
}

void Join(std::uintptr_t handle)
{
    WaitForSingleObject(HANDLE(handle), INFINITE);
    CloseHandle(HANDLE(handle));
}

// Windows keeps no count of a thread's voluntary switches that a thread can read of itself
// cheaply: a slow check counts as one that waited for the device.
long VoluntarySwitches()
{
    return 0;
}

bool SleptOften(long, long)
{
    return true;
}

// A 64-bit process has the whole address space; no limit is set on it from outside.
bool AddressSpaceIsSmall()
{
    return false;
}

} // namespace CheckThreads
