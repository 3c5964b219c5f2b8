#pragma once
// Runs blocking checks (stat calls, which cost a millisecond and more on a network share or a
// slow USB disk) on a small bounded set of threads, so that many are in flight at once. Items
// are numbered from 0; the caller publishes how many exist as it finds them, and the pool
// hands them out in order, in batches that shrink as the work left gets small. A stat on a
// local disk costs less than starting a thread: such a pool starts with one worker, takes
// another (up to one per processor) while thousands of items wait per worker, and grows to its
// full size once its checks are seen to wait for the device.
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CheckPool {
public:
    // Checks the items [first, end). Runs on a pool thread or on the caller's inside Finish(),
    // and each item is handed out once, so a check may write the item's result without a lock.
    using Check = std::function<void(qsizetype first, qsizetype end)>;

    // How many work at first. One: the checks are stat calls, which on a local disk cost less
    // than a thread; while the caller is busy elsewhere (reading the list) one thread checks,
    // inside Finish() the caller itself, and the pool grows once the checks wait for the
    // device. PerProcessor: the checks keep a processor busy (probing media, digests), and a
    // thread per processor starts at once.
    enum class Start { One, PerProcessor };

    // threads: how many checks may be in flight; 1 checks every item on the caller's thread
    // inside Finish(), as a plain loop would. A set cancel flag stops handing out items.
    CheckPool(Check check, int threads, const std::atomic<bool> *cancel = nullptr,
              Start start = Start::One);
    ~CheckPool();
    CheckPool(const CheckPool &) = delete;
    CheckPool &operator=(const CheckPool &) = delete;

    // The items [0, count) exist and may be checked.
    void Publish(qsizetype count);
    // Forgets every item: returns once no check is running, and numbering starts again at 0.
    void Reset();
    // Checks what is left on the caller's thread beside the pool's, and returns once every
    // published item is checked, or at once after a cancel once no check is running. No item
    // is published after it.
    void Finish();

    // How many checks the program keeps in flight: 32, or LISTHAULER_CHECK_THREADS when set
    // (1 gives the serial way, for comparison).
    static int DefaultThreads();
    // The threads for `count` items known from the start: a few items are checked on the
    // caller's thread (starting threads would cost more than the checks), more items get up
    // to DefaultThreads().
    static int ThreadsFor(qsizetype count);
    // Every item of [0, count), known from the start.
    static void ForEach(qsizetype count, const Check &check, int threads = DefaultThreads(),
                        const std::atomic<bool> *cancel = nullptr, Start start = Start::One);

private:
    bool Cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
    void Work(bool caller);
    void StartThreads();
    static int PerProcessor();
    static void ThreadMain(void *pool);

    Check check_;
    const int threads_;
    const std::atomic<bool> *cancel_;
    const Start start_;
    int workers_; // the workers wanted until the checks are seen to wait
    std::mutex mutex_;
    std::condition_variable work_;     // items or the end for the pool threads
    std::condition_variable idle_;     // a batch done, for Reset() and Finish()
    std::vector<std::uintptr_t> pool_; // the system's thread handles (CheckPoolThreads.h)
    qsizetype published_ = 0;
    qsizetype next_ = 0;
    int running_ = 0; // batches being checked
    bool closing_ = false;
    bool callerWorks_ = false;  // inside Finish(): the caller is one of the workers
    bool slow_ = false;         // checks were seen to wait: use every thread
    qsizetype waitedItems_ = 0; // items whose checks waited for the device, until slow_
};
