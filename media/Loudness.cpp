#include "media/Loudness.h"

#include "media/Decoder.h"
#include "media/Io.h"
#include "media/Meter.h"
#include "core/ErrorText.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace media {

namespace {

std::atomic<qint64> measuredFrames{0};

// Every frame as interleaved float at the first frame's rate, mono or stereo as the MP3 will be.
class Meter {
public:
    bool Add(const AVFrame *frame, QString *error)
    {
        if (!meter_) {
            meter_ = std::make_unique<detail::LoudnessMeter>(
                frame->ch_layout.nb_channels == 1 ? 1 : 2, frame->sample_rate);
            if (!Resampler(frame, error))
                return false;
        }
        if (frame->format != inFormat_ || frame->sample_rate != inRate_ ||
            frame->ch_layout.nb_channels != inChannels_) {
            if (!Resampler(frame, error))
                return false;
        }
        const int room = swr_get_out_samples(swr_.get(), frame->nb_samples);
        if (room < 0)
            return Fail(error);
        buffer_.resize(size_t(room) * size_t(meter_->Channels()));
        uint8_t *out = reinterpret_cast<uint8_t *>(buffer_.data());
        const int made = swr_convert(swr_.get(), &out, room,
                                     const_cast<const uint8_t **>(frame->extended_data),
                                     frame->nb_samples);
        if (made < 0)
            return Fail(error);
        return meter_->AddInterleaved(buffer_.data(), made) || Fail(error);
    }

    std::optional<Loudness> Result(QString *error)
    {
        if (!meter_) {
            *error = QStringLiteral("в файле нет звука");
            return std::nullopt;
        }
        return meter_->Result(error);
    }

private:
    bool Fail(QString *error)
    {
        *error = QStringLiteral("не удалось измерить громкость");
        return false;
    }

    bool Resampler(const AVFrame *frame, QString *error)
    {
        SwrContext *swr = nullptr;
        AVChannelLayout out{}, in{};
        av_channel_layout_default(&out, meter_->Channels());
        if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC &&
            av_channel_layout_check(&frame->ch_layout))
            av_channel_layout_copy(&in, &frame->ch_layout);
        else
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        int r = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, meter_->Rate(), &in,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        swr_.reset(swr);
        // The downmix as the conversion makes it.
        if (r >= 0)
            r = av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
        if (r >= 0)
            r = swr_init(swr);
        av_channel_layout_uninit(&out);
        av_channel_layout_uninit(&in);
        if (r < 0)
            return Fail(error);
        inFormat_ = frame->format;
        inRate_ = frame->sample_rate;
        inChannels_ = frame->ch_layout.nb_channels;
        return true;
    }

    std::unique_ptr<detail::LoudnessMeter> meter_;
    detail::AvPtr<SwrContext> swr_;
    std::vector<float> buffer_;
    int inFormat_ = -1, inRate_ = 0, inChannels_ = 0;
};

std::optional<double> Number(QString text, const char *unit)
{
    text = text.trimmed();
    if (text.endsWith(QLatin1String(unit), Qt::CaseInsensitive))
        text.chop(qsizetype(qstrlen(unit)));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace

std::optional<Loudness> MeasureLoudness(const QByteArray &path,
                                        const std::function<bool()> &keepGoing, QString *error)
{
    detail::SourceFile source;
    if (!source.Open(path, error))
        return std::nullopt;
    detail::AudioDecoder decoder;
    detail::AvPtr<AVFrame> frame(av_frame_alloc());
    if (!frame) {
        *error = SystemErrorText(ENOMEM);
        return std::nullopt;
    }
    if (!decoder.Open(source, error))
        return std::nullopt;
    Meter meter;
    double seconds = 0;
    int got = 0;
    qint64 frames = 0;
    while ((got = decoder.Next(frame.get(), error)) > 0) {
        ++frames;
        seconds += double(frame->nb_samples) / frame->sample_rate;
        const bool added = meter.Add(frame.get(), error);
        av_frame_unref(frame.get());
        if (!added)
            return std::nullopt;
        if ((frames & 63) == 0 && keepGoing && !keepGoing()) {
            error->clear();
            return std::nullopt;
        }
    }
    measuredFrames += frames;
    if (got < 0)
        return std::nullopt;
    std::optional<Loudness> result = meter.Result(error);
    if (result)
        result->durationMs = qint64(seconds * 1000 + 0.5);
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
    if (!g || !p || std::abs(*g) > 30 || *p <= 0 || *p > 4)
        return std::nullopt;
    // ReplayGain 2's reference is -18 LUFS.
    return Loudness{-18 - *g, 20 * std::log10(*p), durationMs};
}

QByteArray LoudnessText(const Loudness &l)
{
    return QByteArray::number(l.lufs, 'f', 2) + ' ' + QByteArray::number(l.peakDb, 'f', 2) + ' ' +
           QByteArray::number(l.durationMs);
}

std::optional<Loudness> LoudnessFromText(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split(' ');
    if (parts.size() != 3)
        return std::nullopt;
    bool a = false, b = false, c = false;
    const Loudness l{parts[0].toDouble(&a), parts[1].toDouble(&b), parts[2].toLongLong(&c)};
    if (!a || !b || !c || !std::isfinite(l.lufs) || !std::isfinite(l.peakDb) || l.durationMs < 0 ||
        l.lufs < -70 || l.lufs > 10 || l.peakDb > 20)
        return std::nullopt;
    return l;
}

LevelGains LevelGain(const QList<Loudness> &members, double target)
{
    if (members.isEmpty())
        return {};
    // The album's loudness as the members' energy, weighted by their length.
    double energy = 0, weight = 0, peak = -120;
    for (const Loudness &m : members) {
        const double w = double(qMax<qint64>(m.durationMs, 1));
        energy += w * std::pow(10.0, m.lufs / 10);
        weight += w;
        peak = std::max(peak, m.peakDb);
    }
    const double lufs = 10 * std::log10(energy / weight);
    const double room = kMaxTruePeakDb - peak;
    return {std::min(target - lufs, room), room};
}

} // namespace media
