#pragma once
// Fills a PlaylistEntries as the reader finds entries and their locations. Not thread-safe:
// the reader guards it with its own lock.
#include "playlist/ParsedEntry.h"
#include "playlist/ParsedEntrySink.h"
#include "playlist/PathLocation.h"
#include "playlist/PlaylistEntry.h"

#include <span>

class PlaylistEntriesBuilder {
public:
    // baseDir: what relative paths are taken against.
    explicit PlaylistEntriesBuilder(const QByteArray &baseDir);

    qsizetype Size() const { return d_->count; }
    // A new entry, not present, its location the path as written until SetLocation.
    void Append(const ParsedEntryView &entry);
    // What Append keeps of an entry besides its text.
    struct Staged {
        qsizetype titleSize, pathSize;
        bool pathCut;
        PathForm form;
        int duration;
    };
    // Appends entries whose titles and paths lie one after another in text (each title, then
    // its path), as Append would one by one, with a copy per chunk rather than per field.
    void AppendRun(QByteArrayView text, std::span<const Staged> entries);
    // What LocatePath needs of entry i. The view is valid until the next Append.
    QByteArrayView Path(qsizetype i) const;
    PathForm Form(qsizetype i) const;
    // A cut path names no file and is not looked up.
    bool NeedsLookup(qsizetype i) const;
    // `seen`: what the test saw of a present file, kept when KeepSeen() was called.
    void SetLocation(qsizetype i, const PathLocation &found, const SeenFile &seen = {});
    // Entry i is that track of an album image.
    void SetTrack(qsizetype i, const EntryTrack &track);
    // Keeps what the existence test saw of each file (PlaylistEntries::Seen); before Append.
    void KeepSeen();
    void Clear();
    PlaylistEntries Take();

private:
    using Data = PlaylistEntries::Data;
    using Record = PlaylistEntries::Record;
    // The chunk that the next bytes go to, started anew when they do not fit.
    QByteArray &ChunkFor(qsizetype bytes);
    void AddRecord(qint64 start, const Staged &entry);
    std::shared_ptr<Data> d_;
};
