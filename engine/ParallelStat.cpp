/*
 * Stats every path on the check pool when constructed, each worker filling only its own index
 * range of the presized answers_; Next then hands them back in list order.
 */
#include "engine/ParallelStat.h"

#include "core/CheckPool.h"

ParallelStat::ParallelStat(const QList<QByteArray> &paths, std::atomic<qsizetype> *checked,
                           const std::atomic<bool> *cancel)
    : answers_(size_t(paths.size()))
{
    CheckPool::ForEach(
        paths.size(),
        [&](qsizetype first, qsizetype end) {
            for (qsizetype i = first; i < end; ++i) {
                Answer &answer = answers_[size_t(i)];
                StatPath(paths[i], answer.st);
                if (checked)
                    checked->fetch_add(1, std::memory_order_relaxed);
            }
        },
        CheckPool::ThreadsFor(paths.size()), cancel);
}

bool ParallelStat::Next(FileStat &st)
{
    // at() throws if called more times than there were paths.
    const Answer &answer = answers_.at(next_++);
    st = answer.st;
    return answer.st.regular;
}
