/*
 * Stores playlist entries compactly and reads them back. The builder appends each title and path
 * into shared chunks and adds a fixed-size Record in 4096-entry blocks. SetLocation then packs
 * each found location into the Record's location word as a kind, flags and an index into own. Take
 * moves the Data into a PlaylistEntries, whose readers decode those words to rebuild titles, paths
 * and locations on demand.
 */
#include "playlist/PlaylistEntry.h"

#include "playlist/PlaylistEntriesBuilder.h"

#include <algorithm>

QByteArrayView PlaylistEntries::Title(qsizetype i) const
{
    const Record &r = d_->At(i);
    // The path's bytes follow the title's in the same chunk, which is why Path adds titleSize to
    // the start.
    return QByteArrayView(d_->Text(r.start), r.titleSize);
}

QByteArrayView PlaylistEntries::Path(qsizetype i) const
{
    const Record &r = d_->At(i);
    return QByteArrayView(d_->Text(r.start) + r.titleSize, r.pathSize);
}

bool PlaylistEntries::Present(qsizetype i) const
{
    return d_->At(i).location & kPresent;
}

int PlaylistEntries::Duration(qsizetype i) const
{
    return d_->At(i).duration;
}

std::pair<QByteArrayView, QByteArrayView> PlaylistEntries::LocationParts(qsizetype i) const
{
    const quint32 location = d_->At(i).location;
    switch (location & kKindMask) {
    // A Joined location is the playlist's folder (with its '/') followed by the path as written.
    case Joined: return {d_->joinPrefix, Path(i)};
    // The bits above kOwnShift index the stored location in own.
    case Own: return {{}, d_->own[qsizetype(location >> kOwnShift)]};
    default: return {{}, Path(i)};
    }
}

void PlaylistEntries::AppendLocation(qsizetype i, QByteArray &out) const
{
    const auto [folder, rest] = LocationParts(i);
    out.append(folder).append(rest);
}

QByteArray PlaylistEntries::Location(qsizetype i) const
{
    const quint32 location = d_->At(i).location;
    // An Own location is already whole, so it is returned without assembling parts.
    if ((location & kKindMask) == Own)
        return d_->own[qsizetype(location >> kOwnShift)];
    QByteArray out;
    AppendLocation(i, out);
    return out;
}

bool PlaylistEntries::Seen(qsizetype i, SeenFile &seen) const
{
    if (!d_ || !d_->keepSeen || !Present(i))
        return false;
    // seen runs beside records block for block; a SeenFile with negative size counts as not told.
    seen = d_->seen[size_t(i >> kRecordShift)][size_t(i & (kRecordsPerBlock - 1))];
    return seen.size >= 0;
}

const EntryTrack *PlaylistEntries::Track(qsizetype i) const
{
    if (!d_ || d_->tracks.empty())
        return nullptr;
    const auto found = d_->tracks.find(i);
    return found == d_->tracks.end() ? nullptr : &found->second;
}

PlaylistEntry PlaylistEntries::at(qsizetype i) const
{
    return {Title(i).toByteArray(), Path(i).toByteArray(), Present(i), Location(i), Duration(i)};
}

qsizetype PlaylistEntries::MissingCount() const
{
    if (!d_)
        return 0;
    qsizetype missing = 0;
    for (qsizetype i = 0; i < d_->count; ++i)
        missing += d_->At(i).location & kPresent ? 0 : 1;
    return missing;
}

QByteArray PlaylistEntries::CopyList() const
{
    QByteArray list;
    for (qsizetype i = 0; i < size(); ++i) {
        if (Present(i)) {
            AppendLocation(i, list);
            list.append('\0');
        }
    }
    return list;
}

PlaylistEntries PlaylistEntries::FromList(const QList<PlaylistEntry> &entries,
                                          const QList<EntryTrack> &tracks)
{
    // An empty base folder gives no joinPrefix, so each location is either the path as written or
    // an Own copy.
    PlaylistEntriesBuilder builder({});
    for (const PlaylistEntry &entry : entries) {
        const qsizetype i = builder.Size();
        ParsedEntry parsed;
        parsed.Title = entry.Title;
        parsed.Path = entry.Path;
        parsed.Duration = entry.Duration;
        builder.Append(ParsedEntryView::Of(parsed));
        builder.SetLocation(builder.Size() - 1, {entry.Location, entry.Present});
        // Only entries whose EntryTrack says it is a track go into the map; tracks shorter than
        // entries leaves the rest as whole files.
        if (i < tracks.size() && tracks[i].IsTrack())
            builder.SetTrack(i, tracks[i]);
    }
    return builder.Take();
}

PlaylistEntriesBuilder::PlaylistEntriesBuilder(const QByteArray &baseDir)
    : d_(std::make_shared<Data>())
{
    // The prefix always ends in '/': "/music" becomes "/music/", which is what the Joined test in
    // SetLocation compares against.
    if (!baseDir.isEmpty())
        d_->joinPrefix = baseDir.endsWith('/') ? baseDir : QByteArray(baseDir + '/');
}

QByteArray &PlaylistEntriesBuilder::ChunkFor(qsizetype bytes)
{
    // Appends stay within the reserved capacity, so an entry's bytes never straddle two chunks.
    if (d_->chunks.empty() || d_->chunks.back().size() + bytes > d_->chunks.back().capacity()) {
        d_->chunks.emplace_back();
        // An entry larger than kChunkBytes gets a chunk of its own size.
        d_->chunks.back().reserve(std::max(PlaylistEntries::kChunkBytes, bytes));
    }
    return d_->chunks.back();
}

void PlaylistEntriesBuilder::AddRecord(qint64 start, const Staged &entry)
{
    // A new block starts every kRecordsPerBlock entries (at count 0, 4096, 8192…), and a seen
    // block with it when kept.
    if ((d_->count & (PlaylistEntries::kRecordsPerBlock - 1)) == 0)
    {
        d_->records.push_back(std::make_unique<Record[]>(PlaylistEntries::kRecordsPerBlock));
        if (d_->keepSeen)
            d_->seen.push_back(std::make_unique<SeenFile[]>(PlaylistEntries::kRecordsPerBlock));
    }
    // Count 4100 lands in block 1, slot 4.
    Record &r = d_->records.back()[size_t(d_->count & (PlaylistEntries::kRecordsPerBlock - 1))];
    r.start = start;
    r.titleSize = quint32(entry.titleSize);
    r.pathSize = quint32(entry.pathSize);
    r.duration = entry.duration;
    // A new entry is missing and located as written until SetLocation runs.
    r.location = PlaylistEntries::AsWritten;
    if (entry.pathCut)
        r.location |= PlaylistEntries::kPathCut;
    if (entry.form == PathForm::UriReference)
        r.location |= PlaylistEntries::kUriReference;
    ++d_->count;
}

void PlaylistEntriesBuilder::Append(const ParsedEntryView &entry)
{
    QByteArray &chunk = ChunkFor(entry.Title.size() + entry.Path.size());
    // start packs the chunk index above bit 24 and the offset below: chunk 2, offset 100 gives
    // 2·16777216+100.
    AddRecord(qint64(d_->chunks.size() - 1) << PlaylistEntries::kTextShift | chunk.size(),
              {entry.Title.size(), entry.Path.size(), entry.PathCut, entry.Form, entry.Duration});
    chunk.append(entry.Title).append(entry.Path);
}

void PlaylistEntriesBuilder::AppendRun(QByteArrayView text, std::span<const Staged> entries)
{
    qsizetype at = 0;
    size_t k = 0;
    while (k < entries.size()) {
        // ChunkFor makes room for at least the first entry of the run; the loop then takes the
        // following ones while they still fit the capacity.
        QByteArray &chunk = ChunkFor(entries[k].titleSize + entries[k].pathSize);
        const qint64 chunkStart = qint64(d_->chunks.size() - 1) << PlaylistEntries::kTextShift;
        const qsizetype runStart = at;
        qsizetype offset = chunk.size();
        // As many as fit after the first, which ChunkFor made room for.
        do {
            const qsizetype bytes = entries[k].titleSize + entries[k].pathSize;
            AddRecord(chunkStart | offset, entries[k]);
            offset += bytes;
            at += bytes;
            ++k;
        } while (k < entries.size() &&
                 offset + entries[k].titleSize + entries[k].pathSize <= chunk.capacity());
        // One append per chunk copies the run's consecutive titles and paths, so the offsets
        // computed above match where the bytes land.
        chunk.append(text.sliced(runStart, at - runStart));
    }
}

QByteArrayView PlaylistEntriesBuilder::Path(qsizetype i) const
{
    const Record &r = d_->At(i);
    return QByteArrayView(d_->Text(r.start) + r.titleSize, r.pathSize);
}

PathForm PlaylistEntriesBuilder::Form(qsizetype i) const
{
    return d_->At(i).location & PlaylistEntries::kUriReference ? PathForm::UriReference
                                                               : PathForm::Plain;
}

bool PlaylistEntriesBuilder::NeedsLookup(qsizetype i) const
{
    return !(d_->At(i).location & PlaylistEntries::kPathCut);
}

void PlaylistEntriesBuilder::SetLocation(qsizetype i, const PathLocation &found,
                                         const SeenFile &seen)
{
    Record &r = d_->At(i);
    const QByteArrayView path = Path(i);
    const QByteArrayView prefix = d_->joinPrefix;
    // Only the cut and URI flags survive; kind, presence and own index are set anew.
    quint32 location = r.location & (PlaylistEntries::kPathCut | PlaylistEntries::kUriReference);
    if (found.Present)
        location |= PlaylistEntries::kPresent;
    if (found.Location == path) {
        location |= PlaylistEntries::AsWritten;
    } else if (!prefix.isEmpty() && found.Location.size() == prefix.size() + path.size() &&
               found.Location.startsWith(prefix) && found.Location.endsWith(path)) {
        location |= PlaylistEntries::Joined;
    } else {
        location |= PlaylistEntries::Own | quint32(d_->own.size()) << PlaylistEntries::kOwnShift;
        // A deep copy: the caller may hand a location that points into its own scratch bytes.
        d_->own.append(QByteArray(found.Location.constData(), found.Location.size()));
    }
    r.location = location;
    // A missing file's seen slot is reset, so Seen reports it as not seen.
    if (d_->keepSeen)
        d_->seen[size_t(i >> PlaylistEntries::kRecordShift)]
                [size_t(i & (PlaylistEntries::kRecordsPerBlock - 1))] =
            found.Present ? seen : SeenFile{};
}

void PlaylistEntriesBuilder::SetTrack(qsizetype i, const EntryTrack &track)
{
    // A second call for the same entry replaces its track.
    d_->tracks[i] = track;
}

void PlaylistEntriesBuilder::KeepSeen()
{
    d_->keepSeen = true;
}

void PlaylistEntriesBuilder::Clear()
{
    // joinPrefix and keepSeen stay, so the builder can be refilled for the same folder.
    d_->chunks.clear();
    d_->records.clear();
    d_->count = 0;
    d_->own.clear();
    d_->tracks.clear();
    d_->seen.clear();
}

PlaylistEntries PlaylistEntriesBuilder::Take()
{
    PlaylistEntries entries;
    // keepSeen is carried to the fresh Data so later Appends still allocate seen blocks.
    const bool keepSeen = d_->keepSeen;
    entries.d_ = std::exchange(d_, std::make_shared<Data>());
    d_->keepSeen = keepSeen;
    return entries;
}
