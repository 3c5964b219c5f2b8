/*
 * Stats every path at once, in parallel chunks through CheckPool::ForEach, each result stored at
 * its path's index. Next hands them back in the paths' order, one per call.
 */
#include "platform/shell/ParallelStat.h"

#include "platform/core/CheckPool.h"

ParallelStat::ParallelStat(const QList<QByteArray> &paths) : answers_(size_t(paths.size()))
{
    CheckPool::ForEach(paths.size(), [&](qsizetype first, qsizetype end) {
        for (qsizetype i = first; i < end; ++i) {
            Answer &answer = answers_[size_t(i)];
            // A failed stat leaves a zeroed struct, so the entry counts as not regular.
            if (::stat(paths[i].constData(), &answer.st) != 0)
                answer.st = {};
            answer.regular = S_ISREG(answer.st.st_mode);
        }
    });
}

bool ParallelStat::Next(struct stat &st)
{
    // at() throws once Next is called more times than there were paths.
    const Answer &answer = answers_.at(next_++);
    st = answer.st;
    return answer.regular;
}
