#include "engine/ParallelStat.h"

#include "core/CheckPool.h"

ParallelStat::ParallelStat(const QList<QByteArray> &paths) : answers_(size_t(paths.size()))
{
    CheckPool::ForEach(paths.size(), [&](qsizetype first, qsizetype end) {
        for (qsizetype i = first; i < end; ++i) {
            Answer &answer = answers_[size_t(i)];
            StatPath(paths[i], answer.st);
        }
    });
}

bool ParallelStat::Next(FileStat &st)
{
    const Answer &answer = answers_.at(next_++);
    st = answer.st;
    return answer.st.regular;
}
