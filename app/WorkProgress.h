#pragma once
// Runs work that reads the disks on a worker thread while the window goes on painting. When it
// takes longer than about 300 ms, a window-modal dialog shows «Проверено записей: N из M» with
// «Отмена», which sets the cancel flag that the work reads.
#include <QString>

#include <atomic>
#include <functional>

class QWidget;

struct WorkCounters {
    const std::atomic<qsizetype> &found;
    const std::atomic<qsizetype> &checked;
    std::atomic<bool> &cancel;
};

class TWorkProgress {
public:
    static constexpr int ShowAfterMs = 300;

    // Returns once the work is over (a local event loop runs meanwhile, under a busy cursor);
    // false when the user cancelled it.
    static bool Run(QWidget *parent, const QString &title, WorkCounters counters,
                    const std::function<void()> &work);
};
