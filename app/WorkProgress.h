#pragma once
// Runs work that reads the disks on a worker thread while the window goes on painting. When it
// takes longer than about 300 ms, a window-modal dialog shows «Проверено записей: N из M» (or,
// while the work waits for something else, why) with «Отмена», which sets the cancel flag that
// the work reads.
#include <QString>

#include <atomic>
#include <functional>

class QWidget;

struct WorkCounters {
    const std::atomic<qsizetype> &found;
    const std::atomic<qsizetype> &checked;
    std::atomic<bool> &cancel;
};

// While `flag` is set, the work waits for something else, and the dialog says so with `text`.
struct WorkWaiting {
    const std::atomic<bool> *flag = nullptr;
    QString text;
};

class TWorkProgress {
public:
    static constexpr int ShowAfterMs = 300;

    // Returns once the work is over (a local event loop runs meanwhile, under a busy cursor);
    // false when the user cancelled it.
    static bool Run(QWidget *parent, const QString &title, WorkCounters counters,
                    const std::function<void()> &work, const WorkWaiting &waiting = {});
};
