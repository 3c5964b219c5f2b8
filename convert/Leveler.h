#pragma once
// Even loudness across a copy: the gain of each file the pool makes, to the target as a track
// or with the other tracks of its album (same album and album artist) as one. What is known of
// a source from the folder's record is used as it is; what its ReplayGain tags say is a hint,
// which the file's own decoding checks (the true peak always, the loudness where the tags are
// far off). The rest is measured when a conversion first needs it, the album's other tracks by
// whichever conversion gets to them first, so that an album is measured once and in parallel.
// An album is gated as one over all its tracks' blocks, so each of its tracks is measured
// unless the record keeps its blocks.
#include "media/Convert.h"
#include "media/Loudness.h"

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class SourceMeasures;

namespace convert {

class Leveler {
public:
    struct Source {
        QByteArray path;
        int album = -1; // the same number for the tracks of one album; -1 for a single track
        std::optional<media::Loudness> known;
        bool stated = false; // `known` is what the source's tags say
    };
    // `sources` by the pool's index (the copy's listed sources). What is measured goes into
    // `measures` too, for the record.
    Leveler(media::Level level, double target, QList<Source> sources,
            std::shared_ptr<SourceMeasures> measures);

    // The gain of source `index`: an album's tracks not known yet measured first (by this
    // conversion or another); a track on its own not known is measured by its own conversion
    // (FileGain::measure), one whose tags state it is checked there (FileGain::stated), and
    // either tells Learn(). nullopt when `keepGoing` said stop; a source that cannot be
    // measured gets no gain (its conversion says why).
    std::optional<media::FileGain> GainFor(int index, const std::function<bool()> &keepGoing);
    // What the conversion of a track measured (nothing: it failed or stopped), kept for the
    // record in place of what was known.
    void Learn(int index, const std::optional<media::Loudness> &measured);

private:
    enum class State { Unknown, Measuring, Known, Failed };
    struct Entry {
        Source source;
        State state = State::Unknown;
    };
    bool Measure(int index, const QByteArray &path, const std::function<bool()> &keepGoing);
    void Know(Entry &e, const media::Loudness &measured);

    const media::Level level_;
    const double target_;
    const std::shared_ptr<SourceMeasures> measures_;
    std::mutex mutex_;
    std::condition_variable measured_;
    QList<Entry> entries_;
};

} // namespace convert
