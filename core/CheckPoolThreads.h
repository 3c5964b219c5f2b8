#pragma once
// Inside core: what CheckPool needs of the system's threads, one side per system
// (CheckPoolThreads_posix.cpp, CheckPoolThreads_win.cpp).
#include <cstddef>
#include <cstdint>

namespace CheckThreads {

// Starts a thread with a small stack that runs main(argument); false when none can be started.
bool Start(void (*main)(void *), void *argument, size_t stackBytes, std::uintptr_t &handle);
// Waits for the thread to end and lets go of it.
void Join(std::uintptr_t handle);

// A count of the times the calling thread gave up the processor of its own accord, where the
// system keeps one: a check that waits for a slow device sleeps once per lookup, while one that
// is only pushed off a busy processor, or waits a moment for a lock, does not.
long VoluntarySwitches();
// True when a batch of `batch` slow checks, begun at the count `before`, slept for the device.
bool SleptOften(long before, long batch);

// True under an address-space limit too small for a thread's malloc arena each.
bool AddressSpaceIsSmall();

} // namespace CheckThreads
