#pragma once
// The status of every source of a copy, on the check pool, so that a slow disk or a network share
// answers many at once. The answers are handed out in list order, as a loop would get them.
#include <QByteArray>
#include <QList>

#include "engine/fs/FileSystem.h"

#include <atomic>
#include <vector>

class ParallelStat {
public:
    // `checked` (when given) counts the answers as they come; once `cancel` is set the paths
    // not yet looked at are answered as not there.
    explicit ParallelStat(const QList<QByteArray> &paths, std::atomic<qsizetype> *checked = nullptr,
                          const std::atomic<bool> *cancel = nullptr);

    // The next path's answer: true for a regular file (symbolic links followed); st is then
    // its status, and all zero when stat() failed.
    bool Next(FileStat &st);

private:
    struct Answer {
        FileStat st;
    };
    std::vector<Answer> answers_;
    size_t next_ = 0;
};
