// The copy engine's planning (every source's status, the clashes, the free space) of many
// sources on a slow file system, with the checks on the pool against one at a time as before
// (LISTHAULER_CHECK_THREADS=1), alternating in one process. The copy is cancelled as soon as
// planning is over, so only planning is timed.
#include "engine/CopyEngine.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kTarget = 4.0;

class PlanTimer : public CopyObserver {
public:
    QElapsedTimer timer;
    double planMs = -1;
    void Progress(const CopyProgress &p) override
    {
        if (p.phase == CopyProgress::Copying && planMs < 0)
            planMs = double(timer.nsecsElapsed()) / 1e6;
    }
    bool CancelRequested() override { return planMs >= 0; }
};

double PlanMs(const QList<QByteArray> &sources, const QByteArray &destination, bool serial)
{
    if (serial)
        setenv("LISTHAULER_CHECK_THREADS", "1", 1);
    else
        unsetenv("LISTHAULER_CHECK_THREADS");
    QDir(QString::fromLocal8Bit(destination)).removeRecursively();
    QDir().mkpath(QString::fromLocal8Bit(destination));
    PlanTimer observer;
    observer.timer.start();
    CopyOptions options;
    options.preStart = PreStartPolicy::AcceptAll;
    CopyFiles(sources, destination, observer, options);
    return observer.planMs;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_plan SOURCE-FOLDER DESTINATION-FOLDER RUNS\n");
        return 2;
    }
    const QByteArray folder(argv[1]);
    QList<QByteArray> sources;
    for (const QString &name : QDir(QString::fromLocal8Bit(folder)).entryList(QDir::Files))
        sources.append(folder + '/' + name.toLocal8Bit());
    const int runs = std::max(1, std::atoi(argv[3]));
    std::vector<double> serial, pooled;
    for (int r = 0; r < runs; ++r) {
        serial.push_back(PlanMs(sources, argv[2], true));
        pooled.push_back(PlanMs(sources, argv[2], false));
        if (serial.back() < 0 || pooled.back() < 0) {
            std::fprintf(stderr, "bench_plan: the copy never reached its copying phase\n");
            return 1;
        }
    }
    const double s = Median(serial), p = Median(pooled);
    const double ratio = s / p;
    std::printf("copy planning of %lld sources: one at a time %.0f ms, on the pool %.0f ms "
                "(medians of %d)\n",
                static_cast<long long>(sources.size()), s, p, runs);
    std::printf("copy planning: one at a time / on the pool (times faster): %.2f (target >= "
                "%.1f) %s\n",
                ratio, kTarget, ratio >= kTarget ? "ok" : "MISSED");
    return ratio >= kTarget ? 0 : 1;
}
