#pragma once
// The loudness of a source as EBU R128 measures it (integrated loudness, true peak, the
// loudness of each gating block), by libebur128 over the audio as the conversion makes it (the
// same resampling and downmix), or as the source's ReplayGain 2 tags state it; and the gain
// that brings a track or an album to a target.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace media {

// How many of a track's 400 ms gating blocks had each loudness, in steps of 0.1 LU from the
// absolute gate (-70 LUFS) up: enough to gate several tracks together as one programme, as
// EBU R128 gates an album, without decoding them again.
class BlockHistogram {
public:
    void Add(double blockLufs); // below the absolute gate: not counted
    void Merge(const BlockHistogram &other);
    bool IsEmpty() const { return counts_.isEmpty(); }
    // The integrated loudness of these blocks (both gates); nullopt for none.
    std::optional<double> GatedLoudness() const;
    // "first:count,count,...", an empty count being 0; and back.
    QByteArray Text() const;
    static std::optional<BlockHistogram> FromText(const QByteArray &text);
    bool operator==(const BlockHistogram &) const = default;

private:
    int first_ = 0;         // the step of counts_[0]
    QList<quint32> counts_; // from the lowest step counted to the highest
};

struct Loudness {
    double lufs = 0;   // integrated loudness
    double peakDb = 0; // true peak, dBTP (from tags: the sample peak they state)
    qint64 durationMs = 0;
    BlockHistogram blocks; // empty when stated by tags or kept by an older record
    bool operator==(const Loudness &) const = default;
};

// Decodes the whole source, measured as it is made: an MP3 (kept as it is when leveled) at its
// own rate, anything else as the conversion resamples and downmixes it. nullopt with a Russian
// reason in `error` (empty when `keepGoing` said stop); silence has no integrated loudness and is
// nullopt with a reason too.
// With `startCd` of 0 or more, only that track of an album image: from `startCd` to `endCd` CD
// frames (75 a second; -1: to the image's end).
std::optional<Loudness> MeasureLoudness(const QByteArray &path,
                                        const std::function<bool()> &keepGoing, QString *error,
                                        qint64 startCd = -1, qint64 endCd = -1);

// The audio frames MeasureLoudness decoded in this process, for the benchmark that shows a
// re-run measuring nothing.
qint64 MeasuredFrames();

// A track's REPLAYGAIN_TRACK_GAIN and _PEAK as ReplayGain 2 writes them (gain to -18 LUFS),
// when both are there and sane: a gain within ±30 dB, a peak above 0 and at most 4.
std::optional<Loudness> LoudnessFromReplayGain(const QString &gain, const QString &peak,
                                               qint64 durationMs);

// How far a loudness that tags state may be from what the audio measures and still be taken:
// ReplayGain 1 and 2, their references and their meters differ by a few LU; past that, the tag
// is of other audio (another master, a mistake) and the measure is taken instead.
constexpr double kStatedToleranceLu = 5;

// The measure kept in the folder's record: "lufs peak ms [blocks]", and back.
QByteArray LoudnessText(const Loudness &);
std::optional<Loudness> LoudnessFromText(const QByteArray &);

// The most a member's true peak may reach after the gain: -1 dBTP with half a decibel kept for
// what the MP3 encoder adds to the peaks of what it encodes.
constexpr double kMaxTruePeakDb = -1.5;

struct LevelGains {
    double gainDb = 0;     // to the target, or lower where a peak would pass
    double peakRoomDb = 0; // the most any gain may be for the peaks
};
// The loudness of `members` as one programme: one track's own, an album's gated over all its
// tracks' blocks together (where a member has no blocks, the members' energy by length).
double ProgrammeLoudness(const QList<Loudness> &members);

// The gain (dB) that brings `members` (one track, or every track of an album) to `target`
// LUFS as a whole, lowered so that no member's true peak passes kMaxTruePeakDb. Where it is
// lowered, the gain is the peak's, never a limiter: the sound stays as it was, only quieter.
// Every gain of leveling is decided here.
LevelGains LevelGain(const QList<Loudness> &members, double target);

// What one file gets of the leveling, apart from the user's choice: its gain in dB as the
// leveler found it (0: none), and the most it may be before the true peak passes -1 dBTP. An
// MP3 kept as it is takes it in whole steps of 1.5 dB of its frames' global gain, never more
// than `peakRoomDb`. Used only where the options level.
struct FileGain {
    double gainDb = 0;
    double peakRoomDb = 1e9;
    // The gain is not known yet: the track is measured here and brought to the target on its
    // own. A conversion measures what it decodes and then moves its MP3 frames' global gain
    // (whole steps of 1.5 dB: no second decoding, no second encoding); an MP3 kept as it is is
    // measured first. The measure comes back in the result, for the record.
    bool measure = false;
    // `gainDb` came from the source's own ReplayGain tags: a hint. The decoding that the file
    // needs anyway (a conversion's, or an MP3's before its frames' gain is moved) measures the
    // true peak, and the loudness where the tags are far off, before the gain is final.
    bool stated = false;
    // The file's own decoding measures it, and tells the leveler.
    bool Measured() const { return measure || stated; }
};

// The gains of a file once its own decoding measured `measured`: a gain not known before
// (`gain.measure`) is the measure's own to `target`; a planned one stays unless it came from
// tags (`gain.stated`) that the audio belies by more than kStatedToleranceLu (then the
// measure's); either is lowered where the measured peak leaves less room. With LevelGain, the
// one rule of the gain from a measure.
LevelGains GainsAfterMeasure(const FileGain &gain, const Loudness &measured, double target);

} // namespace media
