#pragma once
// The loudness of a source as EBU R128 measures it (integrated loudness, true peak), by
// libebur128 over the audio as the conversion outputs it (at most stereo), or as the source's
// ReplayGain 2 tags state it; and the gain that brings a track or an album to a target.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace media {

struct Loudness {
    double lufs = 0;   // integrated loudness
    double peakDb = 0; // true peak, dBTP (from tags: the sample peak they state)
    qint64 durationMs = 0;
    bool operator==(const Loudness &) const = default;
};

// Decodes the whole source. nullopt with a Russian reason in `error` (empty when `keepGoing`
// said stop); silence has no integrated loudness and is nullopt with a reason too.
std::optional<Loudness> MeasureLoudness(const QByteArray &path,
                                        const std::function<bool()> &keepGoing, QString *error);

// The audio frames MeasureLoudness decoded in this process, for the benchmark that shows a
// re-run measuring nothing.
qint64 MeasuredFrames();

// A track's REPLAYGAIN_TRACK_GAIN and _PEAK as ReplayGain 2 writes them (gain to -18 LUFS),
// when both are there and sane: a gain within ±30 dB, a peak above 0 and at most 4.
std::optional<Loudness> LoudnessFromReplayGain(const QString &gain, const QString &peak,
                                               qint64 durationMs);

// The measure kept in the folder's record: "lufs peak ms", and back.
QByteArray LoudnessText(const Loudness &);
std::optional<Loudness> LoudnessFromText(const QByteArray &);

// The most a member's true peak may reach after the gain: -1 dBTP with half a decibel kept for
// what the MP3 encoder adds to the peaks of what it encodes.
constexpr double kMaxTruePeakDb = -1.5;

struct LevelGains {
    double gainDb = 0;     // to the target, or lower where a peak would pass
    double peakRoomDb = 0; // the most any gain may be for the peaks
};
// The gain (dB) that brings `members` (one track, or every track of an album) to `target`
// LUFS as a whole, lowered so that no member's true peak passes kMaxTruePeakDb. Where it is
// lowered, the gain is the peak's, never a limiter: the sound stays as it was, only quieter.
LevelGains LevelGain(const QList<Loudness> &members, double target);

} // namespace media
