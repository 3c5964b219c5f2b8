/*
 * The POSIX side of what CheckPool needs from threads. Start hands main and its argument to the
 * new thread in a heap record, which the thread frees once it has copied it. The switch count
 * comes from getrusage for the calling thread, and the address-space check reads RLIMIT_AS.
 */
#include "core/CheckPoolThreads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/time.h>

namespace {

// 4 GiB; a current limit below this counts as small.
constexpr rlim_t kRoomyAddressSpace = rlim_t(4) << 30;

struct Start {
    void (*main)(void *);
    void *argument;
};

void *Run(void *start)
{
    // Copied before the delete; if pthread_create fails, Start deletes the record itself.
    const Start s = *static_cast<Start *>(start);
    delete static_cast<Start *>(start);
    s.main(s.argument);
    return nullptr;
}

} // namespace

namespace CheckThreads {

bool Start(void (*main)(void *), void *argument, size_t stackBytes, std::uintptr_t &handle)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    auto *start = new ::Start{main, argument};
    pthread_t thread;
    const bool ok = pthread_create(&thread, &attr, &Run, start) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) {
        delete start;
        return false;
    }
    handle = std::uintptr_t(thread);
    return true;
}

void Join(std::uintptr_t handle)
{
    pthread_join(pthread_t(handle), nullptr);
}

long VoluntarySwitches()
{
    struct rusage usage {};
    // If getrusage fails, this returns 0.
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

bool SleptOften(long before, long batch)
{
    // Needs at least half the batch, rounded up: a batch of 5 needs 3 switches beyond `before`.
    return VoluntarySwitches() - before >= (batch + 1) / 2;
}

bool AddressSpaceIsSmall()
{
    struct rlimit limit;
    // A limit that is unlimited or cannot be read counts as roomy.
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           limit.rlim_cur < kRoomyAddressSpace;
}

} // namespace CheckThreads
