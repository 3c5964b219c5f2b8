/*
 * Records every act, under one mutex, as passed or skipped. A removal passes only in Act mode and
 * only when AgreeToRemovals named it before Pass is asked.
 */
#include "engine/ActGate.h"

void ActGate::AgreeToRemovals(const QList<QByteArray> &names)
{
    std::lock_guard lock(mutex_);
    for (const QByteArray &name : names)
        agreed_.insert(name);
}

bool ActGate::Pass(const FolderAct &act)
{
    std::lock_guard lock(mutex_);
    const bool pass =
        mode_ == Mode::Act && (act.kind != FolderAct::Remove || agreed_.contains(act.name));
    (pass ? passed_ : skipped_).append(act);
    return pass;
}

QList<FolderAct> ActGate::Passed() const
{
    std::lock_guard lock(mutex_);
    return passed_;
}

QList<FolderAct> ActGate::Skipped() const
{
    std::lock_guard lock(mutex_);
    return skipped_;
}
