/*
 * Tracks of album images, read through their CUE sheets, are planned, named and listed for
 * conversion into files of their own. PlanTracks marks each present track converted with its
 * length and estimated size, names it from its sheet or the playlist, and makes its probe say its
 * sheet is its album. NameTracks then writes each track's settings and span into the folder plan
 * request, and ListedTracks gives, per listed source, the tags and span it is made with. Within
 * one call Sheets reads each sheet once and Images probes and sizes each image once; nothing is
 * kept between calls.
 */
#include "convert/TrackConversion.h"

#include "convert/ConvertPlan.h"
#include "media/FileIo.h"
#include "media/TrackConvert.h"
#include "playlist/CueEntries.h"

#include <QFileInfo>

#include <optional>

namespace convert {

namespace {

// The sheets that the entries name, each read once.
class Sheets {
public:
    // A sheet that cannot be read is kept empty, so it is not read again and none of its tracks
    // are found.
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
        // Matched by number and start together: a track whose INDEX moved finds no cue and falls
        // back to the playlist's title.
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

// A '/' cannot be in a file name, so it becomes '-'.
QByteArray FileName(QString name, bool flac)
{
    name.replace(u'/', u'-');
    return name.toUtf8() + (flac ? ".flac" : ".mp3");
}

// What is known of each image, found once: its probe, its size, whether its tracks are made
// FLACs.
class Images {
public:
    explicit Images(bool playsFlac) : playsFlac_(playsFlac) {}
    struct Image {
        std::optional<media::ProbeResult> probe;
        std::optional<bool> flac;
        qint64 bytes = 0;
    };
    // The probe and the file size are read together, so Bytes can rely on Probe having set the
    // size.
    const media::ProbeResult &Probe(const QByteArray &path)
    {
        Image &image = images_[path];
        if (!image.probe) {
            image.probe = media::Probe(path);
            image.bytes = QFileInfo(media::QtFileName(path)).size();
        }
        return *image.probe;
    }
    qint64 Bytes(const QByteArray &path)
    {
        Probe(path);
        return images_[path].bytes;
    }
    bool Flac(const QByteArray &path)
    {
        Image &image = images_[path];
        if (!image.flac)
            image.flac = playsFlac_ && media::FlacHoldsImage(path);
        return *image.flac;
    }

private:
    bool playsFlac_;
    QHash<QByteArray, Image> images_;
};

bool PlaysFlac(const ConvertChoice &choice)
{
    return choice.plays.contains(media::Codec::Flac);
}

// The tracks of one sheet are one album (its title, its performer) and only that sheet's.
media::ProbeResult SheetAsAlbum(const CueSheet &sheet, const QByteArray &sheetPath,
                                const media::ProbeResult &image)
{
    media::ProbeResult probe = image;
    // A sheet with no title takes its path as the album name.
    probe.album = Text(sheet.Title.isEmpty() ? sheetPath : sheet.Title);
    // The sheet's path joined after a NUL keeps two sheets with the same performer and title from
    // counting as one album.
    probe.albumArtist = Text(sheet.Performer) + QChar(0) + Text(sheetPath);
    // The image's own ReplayGain is the whole image's, no track's.
    probe.statedLoudness.clear();
    return probe;
}

} // namespace

void PlanTracks(const PlaylistEntries &entries, const ConvertChoice &choice,
                EntryConversion &conversion)
{
    // With no tracks the conversion is left as it was.
    if (!entries.HasTracks())
        return;
    Sheets sheets;
    Images images(PlaysFlac(choice));
    // Resizing keeps what PlanEntries already set for the files; the new places start unconverted.
    conversion.convert.resize(entries.size());
    conversion.made.resize(entries.size());
    conversion.naming.names.resize(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const EntryTrack *track = entries.Track(i);
        if (!track || !entries.Present(i))
            continue;
        const QByteArray &location = entries.Location(i);
        const media::ProbeResult &probe = images.Probe(location);
        const bool flac = images.Flac(location);
        const qint64 total = probe.durationMs;
        // Spans are in CD frames, 75 a second: Start 0, End 13500 gives 180000 ms. End -1 (the
        // last track) runs to the image's end: Start 22500 in a 600000 ms image gives 300000 ms;
        // an unknown duration gives 0.
        qint64 ms = track->End >= 0 ? (track->End - track->Start) * 1000 / 75 : -1;
        if (ms < 0)
            ms = total >= 0 ? qMax<qint64>(0, total - track->Start * 1000 / 75) : 0;
        // Counted once, even where the entry was already marked converted.
        if (!conversion.convert[i])
            ++conversion.converted;
        conversion.convert[i] = true;
        // A FLAC of a part takes about that part of the image, and a little more.
        const qint64 size = flac && total > 0 ? images.Bytes(location) * ms / total * 11 / 10 +
                                                    EstimateMp3Size(0, {})
                                              : EstimateMp3Size(ms, choice.media.quality);
        conversion.made[i] = {true, size, ms};
        const CueTrack *cue = sheets.Track(*track);
        const CueSheet *sheet = sheets.Of(track->Sheet);
        // Probes are kept only where PlanEntries read the files, when the list has one per entry.
        if (conversion.probes.size() == entries.size())
            conversion.probes[i] = SheetAsAlbum(*sheet, track->Sheet, probe);
        const QString title =
            Text(cue && !cue->Title.isEmpty() ? cue->Title : entries.Title(i).toByteArray());
        const QByteArray performer =
            cue && !cue->Performer.isEmpty() ? cue->Performer : sheet->Performer;
        // «Performer - Title» only with names from tags, a performer and the cue's own title;
        // otherwise the title alone.
        conversion.naming.names[i] =
            FileName(choice.namesFromTags && !performer.isEmpty() && cue && !cue->Title.isEmpty()
                         ? Text(performer) + QStringLiteral(" - ") + title
                         : title,
                     flac);
    }
}

void NameTracks(const PlaylistEntries &entries, const ConvertChoice &choice,
                FolderPlanRequest &request)
{
    if (!entries.HasTracks())
        return;
    Images images(PlaysFlac(choice));
    request.entrySettings.resize(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const EntryTrack *track = entries.Track(i);
        if (!track || !entries.Present(i))
            continue;
        // An empty How means the entry is not made, so it gets no settings.
        const QByteArray how = request.How(i);
        if (how.isEmpty())
            continue;
        // Start 22500, End 13500 after a FLAC image reads "flac <how> span=22500-13500"; a last
        // track ends "-1".
        request.entrySettings[i] = (images.Flac(entries.Location(i)) ? "flac " : "") + how +
                                   " span=" + QByteArray::number(track->Start) + '-' +
                                   QByteArray::number(track->End);
    }
}

// Keyed by the place in `listed`, not by the entry's index; sources that are not tracks have no
// key.
QHash<int, media::ImageTrack> ListedTracks(const PlaylistEntries &entries,
                                           const QList<qsizetype> &listed,
                                           const ConvertChoice &choice)
{
    QHash<int, media::ImageTrack> tracks;
    Sheets sheets;
    Images images(PlaysFlac(choice));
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
        // The year is the Date's first four characters: "1999-05" gives 1999, anything not a
        // number 0.
        made.year = sheet->Date.left(4).toInt();
        made.flac = images.Flac(entries.Location(listed[j]));
        if (cue) {
            made.replayGain = Text(cue->ReplayGain);
            made.replayPeak = Text(cue->ReplayPeak);
            made.title = Text(cue->Title);
            made.artist = Text(cue->Performer.isEmpty() ? sheet->Performer : cue->Performer);
        }
        // A track with no cue or no title in it takes the playlist's title.
        if (made.title.isEmpty())
            made.title = Text(entries.Title(listed[j]).toByteArray());
        tracks.insert(int(j), std::move(made));
    }
    return tracks;
}

} // namespace convert
