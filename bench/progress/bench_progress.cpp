// bench_progress cancel OUT N SOURCE...: converts SOURCE... with N conversions at once, cancels
// once all N have made audio, and prints the milliseconds from the cancel to the copy's end.
// bench_progress estimate OUT SOURCE...: converts SOURCE... (one conversion per core) and prints,
// where the bar passes 25, 50 and 75 %, the time left it showed and the time that really was
// left, in seconds: "25 shown true" per line.
#include "convert/ConvertPlan.h"
#include "convert/ConverterPool.h"
#include "engine/CopyEngine.h"
#include "engine/CopyText.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Copy observer for both modes: seen is handed every progress report, and cancelWhen, once it
// returns true, latches the cancel that CancelRequested returns to the copy and starts the clock
// that cancel mode prints.
struct Watch : CopyObserver {
    std::function<bool(const CopyProgress &)> cancelWhen;
    std::function<void(const CopyProgress &)> seen;
    std::atomic<bool> cancel{false};
    QElapsedTimer sinceCancel;
    void Progress(const CopyProgress &p) override
    {
        if (seen)
            seen(p);
        // The !cancel test stops cancelWhen being asked again after the first cancel, so
        // sinceCancel is started only once and measures from that first cancel.
        if (!cancel && cancelWhen && cancelWhen(p)) {
            // The clock starts before the flag is set, so anything that sees the flag finds the
            // timer already running.
            sinceCancel.start();
            cancel = true;
        }
    }
    bool CancelRequested() override { return cancel; }
};

CopyReport Copy(const QList<QByteArray> &sources, const QByteArray &out, int threads, Watch &watch,
                std::shared_ptr<convert::ConverterPool> *poolOut = nullptr)
{
    convert::ConvertChoice choice;
    choice.when = convert::When::All;
    choice.media.quality = media::Quality::Cbr320;
    CopyOptions options;
    options.clashes = ClashPolicy::ReplaceAll;
    options.preStart = PreStartPolicy::AcceptAll;
    options.progressIntervalMs = 20;
    // Conversion of all sources at the given thread count, with progress reported every 20 ms so
    // the marks and the cancel are caught close to when they happen.
    auto pool = convert::UsePlan(convert::PlanConversion(sources, {}, choice), choice,
                                 convert::PoolLimits{threads, 0, 256 << 20}, options);
    // Cancel mode needs the pool to ask each converter how far it has got; estimate mode passes
    // nothing.
    if (poolOut)
        *poolOut = pool;
    return CopyFiles(sources, out, watch, options);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 5 && std::strcmp(argv[1], "cancel") == 0) {
        const int n = std::atoi(argv[3]);
        QList<QByteArray> sources;
        for (int i = 4; i < argc; ++i)
            sources << QByteArray(argv[i]);
        Watch watch;
        std::shared_ptr<convert::ConverterPool> pool;
        watch.cancelWhen = [&](const CopyProgress &) {
            for (int i = 0; i < n; ++i) {
                // The pool stays null until Copy fills it, and then each of the n converters must
                // have made some audio; until both hold, the copy goes on.
                if (!pool || pool->AudioMsDone(i) <= 0)
                    return false;
            }
            return true;
        };
        const CopyReport report = Copy(sources, QByteArray(argv[2]), n, watch, &pool);
        // If the copy ended without cancelWhen ever returning true, there is no cancel time to
        // print.
        if (!watch.cancel) {
            std::fprintf(stderr, "the copy ended before the cancel (%d)\n", int(report.result));
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>(watch.sinceCancel.elapsed()));
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "estimate") == 0) {
        QList<QByteArray> sources;
        for (int i = 3; i < argc; ++i)
            sources << QByteArray(argv[i]);
        Watch watch;
        QElapsedTimer timer;
        // atMs is when the bar first reached percent and shownMs the time left it showed then; -1
        // means not reached yet.
        struct Mark {
            int percent;
            qint64 atMs = -1, shownMs = -1;
        } marks[] = {{25}, {50}, {75}};
        watch.seen = [&](const CopyProgress &p) {
            if (p.phase != CopyProgress::Copying)
                return;
            for (Mark &m : marks) {
                // ProgressPermille counts tenths of a percent, so 25 % is 250; a report without an
                // estimate (remainingMs below 0) leaves the mark for a later report.
                if (m.atMs < 0 && ProgressPermille(p) >= m.percent * 10 && p.remainingMs >= 0) {
                    m.atMs = timer.elapsed();
                    m.shownMs = p.remainingMs;
                }
            }
        };
        timer.start();
        const CopyReport report = Copy(sources, QByteArray(argv[2]), 0, watch);
        const qint64 endMs = timer.elapsed();
        if (report.result != CopyResult::Ok) {
            std::fprintf(stderr, "copy failed (%d): %s\n", int(report.result),
                         qPrintable(report.error));
            return 1;
        }
        for (const Mark &m : marks) {
            if (m.atMs < 0) {
                std::fprintf(stderr, "the bar never passed %d %%\n", m.percent);
                return 1;
            }
            // The true time left is the copy's end minus the mark's time: a mark at 3000 ms in a
            // copy ending at 11000 ms prints 8.00.
            std::printf("%d %.2f %.2f\n", m.percent, m.shownMs / 1000.0, (endMs - m.atMs) / 1000.0);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: bench_progress cancel OUT N SOURCE... | estimate OUT SOURCE...\n");
    return 64;
}
