/*
 * Finds which sources a copy must make by probing them all in parallel. Each one that is
 * converted, or is an MP3 kept with new tags or gain, gets a .mp3 name and a size estimate.
 * UsePlan and UseMaker then install a ConverterPool and these per-source records into the copy's
 * options.
 */
#include "convert/ConvertPlan.h"

#include "core/CheckPool.h"
#include "media/FileIo.h"

#include <QFile>
#include <QFileInfo>

namespace convert {

namespace {

QByteArray BaseName(const QByteArray &path)
{
    // With no slash, lastIndexOf gives -1, so the whole path is kept.
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace

qint64 EstimateMp3Size(qint64 durationMs, media::Quality quality)
{
    // Room for the ID3v2 tag with a front cover, and the ID3v1 tag.
    constexpr qint64 kTags = qint64(512) << 10;
    // A negative duration counts as zero. For example, 60000 ms with a countedRate of 192000 gives
    // 1,440,000, plus 524,288 for the tags.
    return qMax<qint64>(durationMs, 0) * media::QualityOf(quality).countedRate / 8000 + kTags;
}

std::shared_ptr<ConverterPool> UseMaker(const ConvertChoice &choice, QList<MadeSource> made,
                                        QList<QString> titles, const PoolLimits &limits,
                                        CopyOptions &options)
{
    auto pool = std::make_shared<ConverterPool>(choice.media, std::move(titles), limits);
    options.made = std::move(made);
    options.maker = pool;
    return pool;
}

std::shared_ptr<ConverterPool> UsePlan(const ConvertPlan &plan, const ConvertChoice &choice,
                                       const PoolLimits &limits, CopyOptions &options)
{
    // The options are left untouched in this case.
    if (plan.converted == 0)
        return nullptr;
    options.targetNames = plan.targetNames;
    // No titles are passed, so the pool falls back to each file's name.
    return UseMaker(choice, plan.made, {}, limits, options);
}

ConvertPlan PlanConversion(const QList<QByteArray> &sources, const QList<QByteArray> &targetNames,
                           const ConvertChoice &choice, const std::atomic<bool> *cancel)
{
    ConvertPlan plan;
    const qsizetype count = sources.size();
    plan.made.resize(count);
    plan.targetNames.resize(count);
    // Missing caller names stay empty, and extra ones are ignored.
    for (qsizetype i = 0; i < count && i < targetNames.size(); ++i)
        plan.targetNames[i] = targetNames[i];
    if (!choice.ReadsFiles())
        return plan;
    plan.probes.resize(count);
    // The flags mark the slots a cancel skipped. They are chars rather than vector<bool>, so each
    // thread writes its own byte.
    std::vector<char> probed(count, 0);
    // Each item is handed out once, so each check writes its own slot without a lock.
    CheckPool::ForEach(
        count,
        [&](qsizetype first, qsizetype end) {
            for (qsizetype i = first; i < end; ++i) {
                plan.probes[i] = media::Probe(sources[i]);
                probed[i] = 1;
            }
        },
        CheckPool::DefaultThreads(), cancel, CheckPool::Start::PerProcessor);
    for (qsizetype i = 0; i < count; ++i) {
        if (!probed[i])
            continue;
        const media::ProbeResult &probe = plan.probes[i];
        const media::Handling handling = HandlingOf(choice, probe);
        // A copied file keeps an unmade record and whatever name it already had.
        if (handling == media::Handling::Copy)
            continue;
        const bool converted = handling == media::Handling::Convert;
        MadeSource &made = plan.made[i];
        made.made = true;
        made.durationMs = qMax<qint64>(probe.durationMs, 0);
        // A kept MP3 is estimated at its current size plus tag room, which is the 524,288 that
        // EstimateMp3Size gives for zero duration.
        made.sizeEstimate = converted ? EstimateMp3Size(made.durationMs, choice.media.quality)
                                      : QFileInfo(media::QtFileName(sources[i])).size() +
                                            EstimateMp3Size(0, choice.media.quality);
        const QByteArray name =
            plan.targetNames[i].isEmpty() ? BaseName(sources[i]) : plan.targetNames[i];
        plan.targetNames[i] = Mp3Name(name);
        ++plan.converted;
    }
    return plan;
}

} // namespace convert
