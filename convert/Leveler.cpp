#include "convert/Leveler.h"

#include "update/FolderPlan.h"

#include <QHash>

#include <chrono>

namespace convert {

Leveler::Leveler(media::Level level, double target, QList<Source> sources,
                 std::shared_ptr<SourceMeasures> measures)
    : level_(level), target_(target), measures_(std::move(measures))
{
    QHash<int, int> tracks;
    for (Source &s : sources) {
        if (level_ != media::Level::Album)
            s.album = -1;
        if (s.album >= 0)
            ++tracks[s.album];
    }
    for (Source &s : sources) {
        // An album of several tracks is gated over their blocks, which tags do not give.
        if (s.known && s.album >= 0 && tracks.value(s.album) > 1 && s.known->blocks.IsEmpty()) {
            s.known.reset();
            s.stated = false;
        }
        Entry e;
        e.state = s.known ? State::Known : State::Unknown;
        e.source = std::move(s);
        entries_.append(std::move(e));
    }
}

// Under mutex_: the source's loudness is known, and kept for the record.
void Leveler::Know(Entry &e, const media::Loudness &measured)
{
    e.source.known = measured;
    e.source.stated = false;
    e.state = State::Known;
    if (measures_)
        measures_->Set(e.source.path, media::LoudnessText(measured));
}

// Under no lock: a whole decoding.
bool Leveler::Measure(int index, const QByteArray &path, const std::function<bool()> &keepGoing)
{
    QString error;
    const std::optional<media::Loudness> measured = media::MeasureLoudness(path, keepGoing, &error);
    std::lock_guard lock(mutex_);
    // The tracks of one image, leveled as an album, are one source measured once.
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        Entry &e = entries_[i];
        if (i != index && (e.state != State::Measuring || e.source.path != path))
            continue;
        if (measured) {
            Know(e, *measured);
        } else {
            // Stopped: another conversion may measure it later; a fault stays a fault.
            e.state = error.isEmpty() ? State::Unknown : State::Failed;
        }
    }
    measured_.notify_all();
    return measured.has_value() || !error.isEmpty();
}

void Leveler::Learn(int index, const std::optional<media::Loudness> &measured)
{
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= entries_.size())
        return;
    Entry &e = entries_[index];
    if (measured) {
        Know(e, *measured);
    } else if (e.state == State::Measuring) {
        e.state = State::Unknown;
    }
    measured_.notify_all();
}

std::optional<media::FileGain> Leveler::GainFor(int index, const std::function<bool()> &keepGoing)
{
    std::unique_lock lock(mutex_);
    if (index < 0 || index >= entries_.size() || level_ == media::Level::Off)
        return media::FileGain{};
    // A track on its own, not known: measured in its own conversion, no pass before it.
    if (entries_[index].source.album < 0 && entries_[index].state == State::Unknown) {
        media::FileGain gain;
        gain.measure = true;
        return gain;
    }
    QList<int> members;
    const int album = entries_[index].source.album;
    for (int i = 0; i < entries_.size(); ++i) {
        if (i == index || (album >= 0 && entries_[i].source.album == album))
            members.append(i);
    }
    for (;;) {
        // Whatever no one measures yet is ours to measure; then wait for the others.
        int unknown = -1;
        bool waiting = false;
        for (const int m : members) {
            if (entries_[m].state == State::Unknown && unknown < 0)
                unknown = m;
            waiting = waiting || entries_[m].state == State::Measuring;
        }
        if (unknown >= 0) {
            const QByteArray path = entries_[unknown].source.path;
            for (Entry &e : entries_)
                if (e.state == State::Unknown && e.source.path == path)
                    e.state = State::Measuring;
            entries_[unknown].state = State::Measuring;
            lock.unlock();
            const bool done = Measure(unknown, path, keepGoing);
            lock.lock();
            if (!done)
                return std::nullopt;
            continue;
        }
        if (!waiting)
            break;
        measured_.wait_for(lock, std::chrono::milliseconds(40));
        if (keepGoing && !keepGoing())
            return std::nullopt;
    }
    if (entries_[index].state != State::Known)
        return media::FileGain{};
    const bool stated = entries_[index].source.stated;
    QList<media::Loudness> known;
    for (const int m : members) {
        // An album's track that cannot be measured takes no part in its loudness.
        if (entries_[m].state == State::Known)
            known.append(*entries_[m].source.known);
    }
    const media::LevelGains gains = media::LevelGain(known, target_);
    media::FileGain gain;
    gain.gainDb = gains.gainDb;
    gain.peakRoomDb = gains.peakRoomDb;
    gain.stated = stated;
    return gain;
}

} // namespace convert
