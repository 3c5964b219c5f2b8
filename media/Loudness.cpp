/*
 * Measures loudness by decoding a source through MakeAudio into a sink that feeds a LoudnessMeter,
 * and also reads loudness from ReplayGain tags. BlockHistogram keeps measured blocks in 0.1 LU
 * steps from the -70 LUFS gate and round-trips through text with the rest of a Loudness record. It
 * can merge several files to gate them as one programme. LevelGain and GainsAfterMeasure turn
 * measurements into a gain toward a target, capped by the room left under the true-peak limit.
 */
#include "media/Loudness.h"

#include "core/ErrorText.h"
#include "media/Convert.h"
#include "media/Io.h"
#include "media/MadeAudio.h"
#include "media/Meter.h"
#include "media/Names.h"
#include "media/Resampler.h"
#include "media/SpanDecoder.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace media {

namespace {

// Frames decoded by every measurement, including failed and cancelled ones; atomic so measurements
// on different threads add without a lock.
std::atomic<qint64> measuredFrames{0};

// Planar float at the rate and channels the audio is made with, into the meter.
class MeterSink final : public detail::SampleSink {
public:
    MeterSink(int channels, int rate) : meter_(channels, rate)
    {
        // The default layout for the channel count, released in the destructor.
        av_channel_layout_default(&layout_, channels);
    }
    ~MeterSink() override { av_channel_layout_uninit(&layout_); }
    const AVChannelLayout &Layout() const override { return layout_; }
    AVSampleFormat Format() const override { return AV_SAMPLE_FMT_FLTP; }
    int Rate() const override { return meter_.Rate(); }
    bool Reserve(int samples) override
    {
        // Planes only grow, and the pointers are refreshed each time because a resize may move a
        // plane's data.
        planes_.resize(size_t(meter_.Channels()));
        pointers_.resize(planes_.size());
        for (size_t c = 0; c < planes_.size(); ++c) {
            if (planes_[c].size() < size_t(samples))
                planes_[c].resize(size_t(samples));
            pointers_[c] = reinterpret_cast<uint8_t *>(planes_[c].data());
        }
        return true;
    }
    // The interface hands out mutable pointers for the decoder to fill.
    uint8_t **Buffer() const override { return const_cast<uint8_t **>(pointers_.data()); }
    bool Add(int samples, QString *error) override
    {
        // An empty batch succeeds without touching the meter.
        if (samples <= 0)
            return true;
        if (meter_.AddPlanar(reinterpret_cast<const float *const *>(pointers_.data()), samples))
            return true;
        *error = QStringLiteral("не удалось измерить громкость");
        return false;
    }
    std::optional<Loudness> Result(QString *error) const { return meter_.Result(error); }

private:
    detail::LoudnessMeter meter_;
    AVChannelLayout layout_{};
    std::vector<std::vector<float>> planes_;
    std::vector<uint8_t *> pointers_;
};

std::optional<double> Number(QString text, const char *unit)
{
    text = text.trimmed();
    // The unit is stripped case-insensitively, e.g. "-6.5 dB" parses as -6.5; an empty unit strips
    // nothing.
    if (text.endsWith(QLatin1String(unit), Qt::CaseInsensitive))
        text.chop(qsizetype(qstrlen(unit)));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Infinite and NaN values are rejected like unparsable text.
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace

std::optional<Loudness> MeasureLoudness(const QByteArray &path,
                                        const std::function<bool()> &keepGoing, QString *error,
                                        qint64 startCd, qint64 endCd)
{
    detail::SourceFile source;
    if (!source.Open(path, error))
        return std::nullopt;
    // A track of an image is measured on its own span.
    const detail::ImageSpan span{startCd, endCd};
    // Only leveling measures, and a leveled MP3 is always kept as it is (HandlingOf): at its own
    // rate, by its frames' gain. Anything else is measured as it is made.
    const bool asItIs = detail::CodecOf(source.Audio()->codecpar->codec_id) == Codec::Mp3;
    std::unique_ptr<MeterSink> meter;
    // MakeAudio calls this once it knows the rate and channels, and the sink lives in `meter` for
    // the Result call below.
    const auto open = [&meter](int rate, int channels, QString *) -> detail::SampleSink * {
        meter = std::make_unique<MeterSink>(channels, rate);
        return meter.get();
    };
    // An empty keepGoing never cancels.
    const auto progress = [&keepGoing](qint64) { return !keepGoing || keepGoing(); };
    const detail::MadeAudio made =
        detail::MakeAudio(source, startCd >= 0 ? &span : nullptr, asItIs, open, progress, error);
    measuredFrames += made.frames;
    // Cancellation returns no result with an empty reason, which tells it apart from a failure.
    if (made.status == detail::MadeAudio::Cancelled)
        error->clear();
    if (made.status != detail::MadeAudio::Done)
        return std::nullopt;
    std::optional<Loudness> result = meter->Result(error);
    if (result)
        result->durationMs = qint64(made.seconds * 1000 + 0.5);
    return result;
}

qint64 MeasuredFrames()
{
    return measuredFrames;
}

std::optional<Loudness> LoudnessFromReplayGain(const QString &gain, const QString &peak,
                                               qint64 durationMs)
{
    const std::optional<double> g = Number(gain, "dB");
    const std::optional<double> p = Number(peak, "");
    // Accepts a gain within ±30 dB and a linear peak above 0 and at most 4.
    if (!g || !p || std::abs(*g) > 30 || *p <= 0 || *p > 4)
        return std::nullopt;
    // ReplayGain 2's reference is -18 LUFS.
    return Loudness{-18 - *g, 20 * std::log10(*p), durationMs, {}};
}

namespace {

constexpr double kGateLufs = -70; // EBU R128's absolute gate
constexpr double kStepLu = 0.1;
// 800 steps of 0.1 LU cover -70 to +10 LUFS.
constexpr int kSteps = 800; // up to +10 LUFS

double StepLufs(int step)
{
    // A step's centre: step 0 is -69.95, step 799 is +9.95.
    return kGateLufs + (step + 0.5) * kStepLu;
}

} // namespace

void BlockHistogram::Add(double blockLufs)
{
    // The negated test also drops NaN along with blocks below the gate.
    if (!(blockLufs >= kGateLufs))
        return;
    // -23.04 LUFS gives 46.96/0.1 = 469.6, so step 469; anything from +10 up lands in 799.
    const int step = std::min(kSteps - 1, int((blockLufs - kGateLufs) / kStepLu));
    // counts_ covers steps first_ to first_ + size - 1 and grows at either end as needed.
    if (counts_.isEmpty()) {
        first_ = step;
        counts_.append(0);
    } else if (step < first_) {
        counts_.insert(0, first_ - step, 0);
        first_ = step;
    } else if (step >= first_ + counts_.size()) {
        counts_.resize(step - first_ + 1, 0);
    }
    ++counts_[step - first_];
}

void BlockHistogram::Merge(const BlockHistogram &other)
{
    for (qsizetype i = 0; i < other.counts_.size(); ++i) {
        // Each count is re-added at its step's centre, which falls back into the same step; the
        // work grows with the block count.
        for (quint32 n = 0; n < other.counts_[i]; ++n)
            Add(StepLufs(other.first_ + int(i)));
    }
}

// EBU R128's two gates over the blocks: the absolute one (already), then 10 LU below the
// loudness of what passed it.
std::optional<double> BlockHistogram::GatedLoudness() const
{
    const auto mean = [this](double gate) -> std::optional<double> {
        // Energy mean of the step centres at or above `gate`, each weighted by its count.
        double energy = 0, count = 0;
        for (qsizetype i = 0; i < counts_.size(); ++i) {
            const double lufs = StepLufs(first_ + int(i));
            if (counts_[i] == 0 || lufs < gate)
                continue;
            energy += counts_[i] * std::pow(10.0, lufs / 10);
            count += counts_[i];
        }
        if (count == 0)
            return std::nullopt;
        return 10 * std::log10(energy / count);
    };
    const std::optional<double> ungated = mean(kGateLufs);
    // The relative gate is 10 LU below the ungated mean; no blocks give no value.
    return ungated ? mean(*ungated - 10) : std::nullopt;
}

QByteArray BlockHistogram::Text() const
{
    // "first:counts", with zero counts left empty, e.g. first 469 and counts {3,0,2} give
    // "469:3,,2".
    QByteArray text = QByteArray::number(first_) + ':';
    for (qsizetype i = 0; i < counts_.size(); ++i) {
        if (i > 0)
            text += ',';
        if (counts_[i] != 0)
            text += QByteArray::number(counts_[i]);
    }
    return text;
}

std::optional<BlockHistogram> BlockHistogram::FromText(const QByteArray &text)
{
    const qsizetype colon = text.indexOf(':');
    bool ok = false;
    BlockHistogram h;
    h.first_ = text.left(colon).toInt(&ok);
    if (colon < 0 || !ok || h.first_ < 0)
        return std::nullopt;
    for (const QByteArray &count : text.mid(colon + 1).split(',')) {
        // An empty field is a zero count.
        const quint32 n = count.isEmpty() ? 0 : count.toUInt(&ok);
        if (!ok)
            return std::nullopt;
        h.counts_.append(n);
    }
    // Rejects steps past the range, an empty list and a leading zero, which Add never produces.
    if (h.first_ + h.counts_.size() > kSteps || h.counts_.isEmpty() || h.counts_.first() == 0)
        return std::nullopt;
    return h;
}

QByteArray LoudnessText(const Loudness &l)
{
    // Four space-separated fields, the last one only when there are blocks.
    QByteArray text = QByteArray::number(l.lufs, 'f', 2) + ' ' +
                      QByteArray::number(l.peakDb, 'f', 2) + ' ' + QByteArray::number(l.durationMs);
    if (!l.blocks.IsEmpty())
        text += ' ' + l.blocks.Text();
    return text;
}

std::optional<Loudness> LoudnessFromText(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split(' ');
    // An older record has no blocks.
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    bool a = false, b = false, c = false;
    Loudness l{parts[0].toDouble(&a), parts[1].toDouble(&b), parts[2].toLongLong(&c), {}};
    if (parts.size() == 4) {
        const std::optional<BlockHistogram> blocks = BlockHistogram::FromText(parts[3]);
        if (!blocks)
            return std::nullopt;
        l.blocks = *blocks;
    }
    // The parsed values must be finite and within the bounds a measurement can give.
    if (!a || !b || !c || !std::isfinite(l.lufs) || !std::isfinite(l.peakDb) || l.durationMs < 0 ||
        l.lufs < -70 || l.lufs > 10 || l.peakDb > 20)
        return std::nullopt;
    return l;
}

double ProgrammeLoudness(const QList<Loudness> &members)
{
    // A single member keeps its own figure, with no regating.
    if (members.size() == 1)
        return members.first().lufs;
    BlockHistogram all;
    // Gating across members is used only when every member has blocks.
    bool blocks = true;
    for (const Loudness &m : members) {
        blocks = blocks && !m.blocks.IsEmpty();
        all.Merge(m.blocks);
    }
    if (const std::optional<double> gated = all.GatedLoudness(); blocks && gated)
        return *gated;
    // Otherwise a duration-weighted energy mean, e.g. -20 and -10 LUFS of equal length give
    // 10·log10(0.055) ≈ -12.6; a weight of at least 1 ms keeps zero-length members counted.
    double energy = 0, weight = 0;
    for (const Loudness &m : members) {
        const double w = double(qMax<qint64>(m.durationMs, 1));
        energy += w * std::pow(10.0, m.lufs / 10);
        weight += w;
    }
    return 10 * std::log10(energy / weight);
}

LevelGains LevelGain(const QList<Loudness> &members, double target)
{
    if (members.isEmpty())
        return {};
    double peak = -120;
    for (const Loudness &m : members)
        peak = std::max(peak, m.peakDb);
    // The headroom is set by the loudest peak among the members.
    const double room = kMaxTruePeakDb - peak;
    // The gain toward the target, lowered when it would push the peak past the limit.
    return {std::min(target - ProgrammeLoudness(members), room), room};
}

LevelGains GainsAfterMeasure(const FileGain &gain, const Loudness &measured, double target)
{
    const LevelGains own = LevelGain({measured}, target);
    // When asked to measure, the file's own measurement decides.
    if (gain.measure)
        return own;
    // Belied by the measure before either is lowered for the peak.
    const bool belied =
        gain.stated && std::abs(target - measured.lufs - gain.gainDb) > kStatedToleranceLu;
    // A believed stated gain is used, but still capped by the measured peak room.
    return belied ? own : LevelGains{std::min(gain.gainDb, own.peakRoomDb), own.peakRoomDb};
}

} // namespace media
