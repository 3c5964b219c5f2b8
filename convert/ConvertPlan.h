#pragma once
// Which listed sources a copy converts, found by probing them all in parallel before the copy
// starts, and what the engine needs of each: the name in the folder and the estimates.
#include "convert/ConvertChoice.h"
#include "convert/ConverterPool.h"
#include "engine/CopyEngine.h"
#include "engine/SourceMaker.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <memory>

namespace convert {

struct ConvertPlan {
    // Per listed source, in list order: for CopyOptions::made and CopyOptions::targetNames.
    QList<MadeSource> made;
    // The caller's name, or the source's own, with .mp3 for the converted ones; empty where the
    // caller gave none and the file is copied as it is (the engine then keeps the source's).
    QList<QByteArray> targetNames;
    QList<media::ProbeResult> probes; // empty when the choice reads no file
    int converted = 0;
};

// Probes every source on the check pool's threads (none when the choice reads no file) and
// decides for
// each. `targetNames` are the caller's, per source or empty. A set cancel flag stops the
// probing; what was not probed is then copied as it is.
ConvertPlan PlanConversion(const QList<QByteArray> &sources, const QList<QByteArray> &targetNames,
                           const ConvertChoice &choice, const std::atomic<bool> *cancel = nullptr);

// The pool that makes the choice's files and, per source of the copy (in the engine's order),
// what it makes, put into the copy's options: the one place a conversion meets the engine, for
// a session's step (UseConversion) as for a flat list. `titles`: per source, the title a file
// without one gets (empty: its file name).
std::shared_ptr<ConverterPool> UseMaker(const ConvertChoice &choice, QList<MadeSource> made,
                                        QList<QString> titles, const PoolLimits &limits,
                                        CopyOptions &options);
// A flat list's plan (sources in the engine's order, without a folder's plan) put into a copy's
// options through UseMaker, with the plan's names for the converted files. Nothing changes and
// no pool is made when the plan converts nothing.
std::shared_ptr<ConverterPool> UsePlan(const ConvertPlan &plan, const ConvertChoice &choice,
                                       const PoolLimits &limits, CopyOptions &options);

// The bytes an MP3 of that length may take at that quality, tags and a cover included; on the
// large side, since it goes into the free-space check.
qint64 EstimateMp3Size(qint64 durationMs, media::Quality quality);

} // namespace convert
