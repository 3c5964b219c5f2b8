#pragma once
// One entry of a playlist, in file order, and the compact list of a whole playlist's entries.
#include "core/FileKind.h"
#include "playlist/EntryTrack.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

struct PlaylistEntry {
    QByteArray Title;     // the title as written (raw bytes; decode only for display)
    QByteArray Path;      // the path line as written; what the window shows
    bool Present = false; // Location names a regular file (symbolic links followed)
    QByteArray Location;  // the file-system path that was tested and that goes into CopyList
    int Duration = -1;    // seconds, from the playlist; -1 when unknown
};

// The entries of one playlist. Titles and paths live in one shared buffer with a small record
// per entry; a location that is the path as written, or the path taken against the playlist's
// folder (nearly all of them), is not stored at all. Copies share the data and it never
// changes, so a copy costs a pointer and may be read from any thread. Indexing and iterating
// yield PlaylistEntry values, built on the spot; the views below avoid even that.
class PlaylistEntries {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = PlaylistEntry;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = PlaylistEntry;

        const_iterator() = default;
        const_iterator(const PlaylistEntries *list, qsizetype i) : list_(list), i_(i) {}
        PlaylistEntry operator*() const { return list_->at(i_); }
        const_iterator &operator++() { return ++i_, *this; }
        const_iterator operator++(int) { return {list_, i_++}; }
        const_iterator &operator--() { return --i_, *this; }
        const_iterator &operator+=(qsizetype n) { return i_ += n, *this; }
        const_iterator operator+(qsizetype n) const { return {list_, i_ + n}; }
        qsizetype operator-(const_iterator other) const { return i_ - other.i_; }
        bool operator==(const const_iterator &other) const { return i_ == other.i_; }
        bool operator!=(const const_iterator &other) const { return i_ != other.i_; }

    private:
        const PlaylistEntries *list_ = nullptr;
        qsizetype i_ = 0;
    };

    qsizetype size() const { return d_ ? d_->count : 0; }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    PlaylistEntry at(qsizetype i) const;
    PlaylistEntry operator[](qsizetype i) const { return at(i); }
    PlaylistEntry back() const { return at(size() - 1); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // The parts of entry i without building an entry. The views live as long as this list.
    QByteArrayView Title(qsizetype i) const;
    QByteArrayView Path(qsizetype i) const;
    bool Present(qsizetype i) const;
    int Duration(qsizetype i) const;
    // The track of an album image that entry i is; null for a whole file.
    const EntryTrack *Track(qsizetype i) const;
    bool HasTracks() const { return d_ && !d_->tracks.empty(); }
    QByteArray Location(qsizetype i) const;
    void AppendLocation(qsizetype i, QByteArray &out) const;
    // Location(i) as two parts that follow each other (the folder, then the path), unjoined.
    std::pair<QByteArrayView, QByteArrayView> LocationParts(qsizetype i) const;
    qsizetype MissingCount() const;
    // What the existence test saw of present entry i (its size, time and identity), when the
    // reader was asked to keep it and the system told it; false otherwise.
    bool Seen(qsizetype i, SeenFile &seen) const;

    // Each present entry's Location followed by one NUL, in file order; no final NUL.
    QByteArray CopyList() const;

    // The same entries in the compact form, for callers that made them one by one.
    // `tracks`, where given, runs beside `entries`: what each one that is a track is.
    static PlaylistEntries FromList(const QList<PlaylistEntry> &entries,
                                    const QList<EntryTrack> &tracks = {});

private:
    friend class PlaylistEntriesBuilder;

    enum LocationKind : quint32 { AsWritten = 0, Joined = 1, Own = 2 };
    struct Record {
        qint64 start; // the title, then the path
        quint32 titleSize;
        quint32 pathSize;
        qint32 duration;
        // LocationKind in bits 0-1, then the flags below, then an index into own.
        quint32 location;
    };
    static constexpr quint32 kKindMask = 3, kPresent = 4, kPathCut = 8, kUriReference = 16;
    static constexpr int kOwnShift = 5;
    // Fixed blocks, never moved once filled: growing costs no copy, and the memory is what
    // the entries hold, not twice that while an array is moved to a larger one.
    static constexpr int kRecordShift = 12;
    static constexpr qsizetype kRecordsPerBlock = qsizetype(1) << kRecordShift;
    static constexpr int kTextShift = 24; // Record::start: the chunk, then the offset in it
    static constexpr qsizetype kChunkBytes = qsizetype(1) << 20;
    struct Data {
        std::vector<QByteArray> chunks; // titles and paths; an entry's never straddle two
        std::vector<std::unique_ptr<Record[]>> records;
        qsizetype count = 0;
        QByteArray joinPrefix; // the playlist's folder with its '/'; a Joined location follows it
        QList<QByteArray> own; // the locations that are neither of the two short forms
        std::unordered_map<qsizetype, EntryTrack> tracks; // the few entries that are tracks
        // Beside the records, block for block, when the reader keeps what its test saw.
        bool keepSeen = false;
        std::vector<std::unique_ptr<SeenFile[]>> seen;
        Record &At(qsizetype i) const
        {
            return records[size_t(i >> kRecordShift)][size_t(i & (kRecordsPerBlock - 1))];
        }
        const char *Text(qint64 start) const
        {
            return chunks[size_t(start >> kTextShift)].constData() +
                   (start & ((qint64(1) << kTextShift) - 1));
        }
    };
    std::shared_ptr<const Data> d_;
};
