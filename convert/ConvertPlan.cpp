#include "convert/ConvertPlan.h"

#include "core/CheckPool.h"
#include "media/FileIo.h"

#include <QFile>
#include <QFileInfo>

namespace convert {

namespace {

QByteArray BaseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The bits per second to count on: for the VBR levels, what loud wide-band music reaches.
qint64 BitsPerSecond(media::Quality quality)
{
    switch (quality) {
    case media::Quality::V0: return 280000;
    case media::Quality::V2: return 230000;
    case media::Quality::V4: return 190000;
    case media::Quality::Cbr320: return 320000;
    case media::Quality::Cbr256: return 256000;
    case media::Quality::Cbr192: return 192000;
    case media::Quality::Cbr128: return 128000;
    }
    return 320000;
}

} // namespace

qint64 EstimateMp3Size(qint64 durationMs, media::Quality quality)
{
    // Room for the ID3v2 tag with a front cover, and the ID3v1 tag.
    constexpr qint64 kTags = qint64(512) << 10;
    return qMax<qint64>(durationMs, 0) * BitsPerSecond(quality) / 8000 + kTags;
}

void ApplyPlan(const ConvertPlan &plan, std::shared_ptr<SourceMaker> maker, CopyOptions &options)
{
    if (plan.converted == 0)
        return;
    options.maker = std::move(maker);
    options.made = plan.made;
    options.targetNames = plan.targetNames;
}

ConvertPlan PlanConversion(const QList<QByteArray> &sources, const QList<QByteArray> &targetNames,
                           const ConvertChoice &choice, const std::atomic<bool> *cancel)
{
    ConvertPlan plan;
    const qsizetype count = sources.size();
    plan.made.resize(count);
    plan.targetNames.resize(count);
    for (qsizetype i = 0; i < count && i < targetNames.size(); ++i)
        plan.targetNames[i] = targetNames[i];
    if (!choice.ReadsFiles())
        return plan;
    plan.probes.resize(count);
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
        const bool converted = CheckConvert(choice, probe);
        // An MP3 copied as it is gets new tags, or its gain, its audio never encoded again.
        const bool retagged = !converted &&
                              (choice.media.retagMp3 || choice.media.level != media::Level::Off) &&
                              probe.ok && probe.codec == media::Codec::Mp3;
        if (!converted && !retagged)
            continue;
        MadeSource &made = plan.made[i];
        made.made = true;
        made.durationMs = qMax<qint64>(probe.durationMs, 0);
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
