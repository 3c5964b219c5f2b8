#include "convert/TrackConversion.h"

#include "convert/ConvertPlan.h"
#include "playlist/CueEntries.h"

namespace convert {

namespace {

// The sheets that the entries name, each read once.
class Sheets {
public:
    const CueSheet *Of(const QByteArray &path)
    {
        auto found = sheets_.find(path);
        if (found == sheets_.end()) {
            QByteArray bytes;
            CueSheet sheet;
            if (ReadSheetFile(path, bytes))
                sheet = ReadCueSheet(bytes);
            found = sheets_.insert(path, std::move(sheet));
        }
        return &*found;
    }
    const CueTrack *Track(const EntryTrack &track)
    {
        const CueSheet *sheet = Of(track.Sheet);
        for (const CueTrack &t : sheet->Tracks)
            if (t.Number == track.Number && t.Start == track.Start)
                return &t;
        return nullptr;
    }

private:
    QHash<QByteArray, CueSheet> sheets_;
};

QString Text(const QByteArray &utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray FileName(QString name)
{
    name.replace(u'/', u'-');
    return name.toUtf8() + ".mp3";
}

} // namespace

void PlanTracks(const PlaylistEntries &entries, const ConvertChoice &choice,
                EntryConversion &conversion)
{
    if (!entries.HasTracks())
        return;
    Sheets sheets;
    QHash<QByteArray, qint64> imageMs; // the images' lengths, for their last tracks
    conversion.convert.resize(entries.size());
    conversion.made.resize(entries.size());
    conversion.naming.names.resize(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const EntryTrack *track = entries.Track(i);
        if (!track || !entries.Present(i))
            continue;
        qint64 ms = track->End >= 0 ? (track->End - track->Start) * 1000 / 75 : -1;
        if (ms < 0) {
            const QByteArray image = entries.Location(i);
            if (!imageMs.contains(image))
                imageMs.insert(image, media::Probe(image).durationMs);
            const qint64 total = imageMs.value(image);
            ms = total >= 0 ? qMax<qint64>(0, total - track->Start * 1000 / 75) : 0;
        }
        if (!conversion.convert[i])
            ++conversion.converted;
        conversion.convert[i] = true;
        conversion.made[i] = {true, EstimateMp3Size(ms, choice.media.quality), ms};
        const CueTrack *cue = sheets.Track(*track);
        const CueSheet *sheet = sheets.Of(track->Sheet);
        const QString title =
            Text(cue && !cue->Title.isEmpty() ? cue->Title : entries.Title(i).toByteArray());
        const QByteArray performer =
            cue && !cue->Performer.isEmpty() ? cue->Performer : sheet->Performer;
        conversion.naming.names[i] =
            FileName(choice.namesFromTags && !performer.isEmpty() && cue && !cue->Title.isEmpty()
                         ? Text(performer) + QStringLiteral(" - ") + title
                         : title);
    }
}

QHash<int, media::ImageTrack> ListedTracks(const PlaylistEntries &entries,
                                           const QList<qsizetype> &listed)
{
    QHash<int, media::ImageTrack> tracks;
    Sheets sheets;
    for (qsizetype j = 0; j < listed.size(); ++j) {
        const EntryTrack *track = entries.Track(listed[j]);
        if (!track)
            continue;
        const CueSheet *sheet = sheets.Of(track->Sheet);
        const CueTrack *cue = sheets.Track(*track);
        media::ImageTrack made;
        made.startCd = track->Start;
        made.endCd = track->End;
        made.track = track->Number;
        made.trackTotal = int(sheet->Tracks.size());
        made.album = Text(sheet->Title);
        made.albumArtist = Text(sheet->Performer);
        made.genre = Text(sheet->Genre);
        made.year = sheet->Date.left(4).toInt();
        if (cue) {
            made.title = Text(cue->Title);
            made.artist = Text(cue->Performer.isEmpty() ? sheet->Performer : cue->Performer);
        }
        if (made.title.isEmpty())
            made.title = Text(entries.Title(listed[j]).toByteArray());
        tracks.insert(int(j), std::move(made));
    }
    return tracks;
}

} // namespace convert
