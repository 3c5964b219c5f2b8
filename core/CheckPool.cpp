#include "core/CheckPool.h"

#include "core/CheckPoolThreads.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kDefaultThreads = 32;
// On a local disk a check is a few microseconds of processor time: a thread costs more to
// start than dozens of checks, and more threads than processors only queue for them. A pool
// of checks starts with one worker and grows to its full size once the checks are seen to wait
// (a network share, a slow USB disk); a pool of work that keeps a processor busy starts with
// one thread per processor the process may use (up to 8).
constexpr int kMaxStartThreads = 8;
constexpr auto kSlowCheck = std::chrono::microseconds(50);
constexpr int kMaxThreads = 64;
// Items seen to wait before the pool grows: one check that met a held lock or a page fault
// says nothing about the device.
constexpr qsizetype kSlowEvidence = 8;
// Items waiting per worker before a pool of checks takes another worker (up to one per
// processor): several milliseconds of local checks, against a thread's start of some tens of
// microseconds. A list of a few thousand entries is checked by one or two; one of 100,000,
// read faster than one worker checks it, by one per processor.
constexpr qsizetype kBacklogPerWorker = 4096;
// A batch's own waits that are not the device's: a check may take its caller's lock before
// and after its lookups, and meet it held.
constexpr long kOwnWaits = 2;

constexpr qsizetype kMaxBatch = 64;
// Fewer items than this are checked by the caller: a thread costs about as much to start as a
// few dozen local checks.
constexpr qsizetype kItemsPerThread = 32;
// A check needs little stack; the default 8 MiB per thread would cost 256 MiB of address
// space for 32 threads, more than a memory-capped run may have.
constexpr size_t kStackBytes = 256 * 1024;

} // namespace

CheckPool::CheckPool(Check check, int threads, const std::atomic<bool> *cancel, Start start)
    : check_(std::move(check)), threads_(std::clamp(threads, 1, kMaxThreads)), cancel_(cancel),
      start_(start), workers_(start == Start::One ? 1 : PerProcessor())
{
}

CheckPool::~CheckPool()
{
    Finish();
}

int CheckPool::DefaultThreads()
{
    const char *text = std::getenv("LISTHAULER_CHECK_THREADS");
    const int n = text ? std::atoi(text) : 0;
    if (n > 0)
        return std::min(n, kMaxThreads);
    // Each thread that allocates gets a malloc arena of its own, which reserves 64 MiB of
    // address space: a process run under a small address-space limit checks one at a time.
    if (CheckThreads::AddressSpaceIsSmall())
        return 1;
    return kDefaultThreads;
}

int CheckPool::ThreadsFor(qsizetype count)
{
    return int(std::clamp<qsizetype>(count / kItemsPerThread, 1, DefaultThreads()));
}

void CheckPool::ForEach(qsizetype count, const Check &check, int threads,
                        const std::atomic<bool> *cancel, Start start)
{
    CheckPool pool(check, threads, cancel, start);
    {
        // Published without starting a thread: inside Finish() the caller is the first worker.
        const std::lock_guard lock(pool.mutex_);
        pool.published_ = count;
    }
    pool.Finish();
}

void CheckPool::Publish(qsizetype count)
{
    const std::lock_guard lock(mutex_);
    published_ = std::max(published_, count);
    if (threads_ > 1) {
        StartThreads();
        work_.notify_all();
    }
}

// Threads start as items come, so that a playlist of three entries costs three threads at
// most. Called with the lock held.
int CheckPool::PerProcessor()
{
    static const int perProcessor = std::clamp(QThread::idealThreadCount(), 2, kMaxStartThreads);
    return perProcessor;
}

void CheckPool::StartThreads()
{
    const int workers = slow_ ? threads_ : std::min(threads_, workers_);
    // The caller inside Finish() is one of the workers.
    const qsizetype wanted =
        std::min<qsizetype>(workers - (callerWorks_ ? 1 : 0), published_ - next_ + running_);
    while (qsizetype(pool_.size()) < wanted) {
        std::uintptr_t thread = 0;
        if (!CheckThreads::Start(&CheckPool::ThreadMain, this, kStackBytes, thread))
            break; // fewer threads, or none: Finish() checks what is left itself
        pool_.push_back(thread);
    }
}

void CheckPool::ThreadMain(void *pool)
{
    static_cast<CheckPool *>(pool)->Work(false);
}

// A pool thread's loop, or (caller) the caller's inside Finish(), which ends when nothing is
// left to hand out.
void CheckPool::Work(bool caller)
{
    // A new thread's first batch also pays for its stack and its memory arena, whose faults
    // can wait for the process's other threads: it says nothing about the device.
    bool first = !caller;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!caller)
            work_.wait(lock, [this] { return closing_ || Cancelled() || next_ < published_; });
        if (Cancelled() || next_ >= published_) {
            idle_.notify_all(); // closing, and nothing is left
            return;
        }
        // Guided batches: large while much is left (fewer lock round trips for fast local
        // checks), down to one item at the end so that no thread finishes long after the rest.
        const qsizetype left = published_ - next_;
        const qsizetype batch = std::clamp<qsizetype>(left / (2 * threads_), 1, kMaxBatch);
        const qsizetype from = next_;
        next_ += batch;
        ++running_;
        const int working = int(pool_.size()) + (callerWorks_ ? 1 : 0);
        const bool growing = !slow_ && !std::exchange(first, false) && working < threads_;
        // Checks that fall behind the reading take another worker, one at a time.
        if (!slow_ && start_ == Start::One && workers_ < std::min(threads_, PerProcessor()) &&
            working >= workers_ && left - batch > kBacklogPerWorker * workers_) {
            ++workers_;
            StartThreads();
        }
        lock.unlock();
        const long switchesBefore = growing ? CheckThreads::VoluntarySwitches() : 0;
        const auto start = std::chrono::steady_clock::now();
        check_(from, from + batch);
        const auto spent = std::chrono::steady_clock::now() - start;
        // Slow only when the time went into waiting for the device, not into queueing for
        // the processor: on a local disk more threads would only add to the queue.
        const bool waited = growing && spent > kSlowCheck * batch &&
                            CheckThreads::SleptOften(switchesBefore + kOwnWaits, batch);
        lock.lock();
        if (waited)
            waitedItems_ += batch;
        if (!slow_ && waitedItems_ >= kSlowEvidence) {
            slow_ = true;
            StartThreads();
        }
        --running_;
        idle_.notify_all();
    }
}

void CheckPool::Reset()
{
    std::unique_lock lock(mutex_);
    published_ = next_ = 0;
    idle_.wait(lock, [this] { return running_ == 0; });
}

void CheckPool::Finish()
{
    if (threads_ == 1) { // one at a time, as a plain loop
        while (!Cancelled() && next_ < published_) {
            const qsizetype from = next_;
            next_ = std::min(published_, from + kMaxBatch);
            check_(from, next_);
        }
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        callerWorks_ = true;
        closing_ = true;
        if (start_ == Start::PerProcessor)
            StartThreads();
        work_.notify_all();
    }
    Work(true);
    {
        std::unique_lock lock(mutex_);
        // The cancel flag is set from another thread without a signal: look at it now and then.
        while (!idle_.wait_for(lock, std::chrono::milliseconds(20), [this] {
            return running_ == 0 && (Cancelled() || next_ >= published_);
        })) {
        }
    }
    work_.notify_all();
    std::vector<std::uintptr_t> threads;
    {
        const std::lock_guard lock(mutex_);
        threads.swap(pool_);
    }
    for (std::uintptr_t thread : threads)
        CheckThreads::Join(thread);
    const std::lock_guard lock(mutex_);
    closing_ = false;
    callerWorks_ = false;
}
