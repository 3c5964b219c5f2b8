/*
 * Turns CUE sheets into playlist entries, and replaces sheet references in a playlist with the
 * tracks they list. ExpandSheets walks a list and picks out entries that are a present .cue file
 * or a missing "sheet/trackNNNN" path. It reads each such file through ReadSheetFile and
 * LooksLikeCueSheet, then hands the parsed sheet to SheetEntries. SheetEntries builds a
 * PlaylistEntry and an EntryTrack per kept track, and calls LocateImage only when the FILE changes
 * from the previous kept track. The entry list and the track list are always appended together, so
 * index i in one matches index i in the other.
 */
#include "playlist/CueEntries.h"

#include "core/Cp1251.h"
#include "core/DisplayText.h"
#include "playlist/PathLocation.h"
#include "playlist/PlaylistFile.h"

#include <QDir>

#include <cmath>

namespace {

// In the order a substitute is looked for: lossless images first.
const char *const kAudioExtensions[] = {"flac", "ape", "wv",  "wav",  "m4a", "tta", "tak",
                                        "aiff", "aif", "ogg", "opus", "mp3", "wma"};

QByteArray LastPart(const QByteArray &path)
{
    // Both separators are tried so a Windows path written in a sheet still yields its file name:
    // "C:\Music\a.wav" gives "a.wav", and with no separator the cut is -1 and the whole path is
    // kept.
    const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return path.mid(cut + 1);
}

QString Stem(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 is not taken as an extension, so ".wav" stays whole while "album.wav"
    // gives "album".
    return dot > 0 ? name.left(dot) : name;
}

// The file of the sheet's folder that stands for `wanted`: the same name in any case, else
// the same stem with an audio extension, in the order above.
QString Substitute(const QStringList &files, const QString &wanted)
{
    // An exact name in any case wins before any extension is tried, so an existing "Album.WAV" is
    // taken for "album.wav" ahead of "album.flac".
    for (const QString &name : files)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    const QString stem = Stem(wanted);
    for (const char *extension : kAudioExtensions) {
        const QString candidate = stem + QLatin1Char('.') + QLatin1String(extension);
        for (const QString &name : files)
            if (name.compare(candidate, Qt::CaseInsensitive) == 0)
                return name;
    }
    // Empty means no file in the folder stands in for the wanted one.
    return {};
}

int Seconds(qint64 frames)
{
    // CD frames are 1/75 s and the result is rounded, so 13537 frames (180.49 s) give 180.
    return int(std::lround(double(frames) / 75.0));
}

// Looked at for every entry of a list: no copy of the path.
bool NamesSheet(QByteArrayView location)
{
    // The size check needs at least one byte before ".cue", so a bare ".cue" is not taken as a
    // sheet name.
    return location.size() > 4 && location.last(4).compare(".cue", Qt::CaseInsensitive) == 0;
}

// "…/album.cue/track0003": the sheet's part and the track's number; 0 when it is not that form.
int TrackReference(QByteArrayView path, QByteArrayView &sheet)
{
    qsizetype slash = path.lastIndexOf('/');
    slash = std::max(slash, path.lastIndexOf('\\'));
    // A sheet part this short can never pass NamesSheet, so it is dropped here.
    if (slash < 4)
        return 0;
    const QByteArrayView last = path.sliced(slash + 1);
    if (last.size() <= 5 || last.first(5).compare("track", Qt::CaseInsensitive) != 0)
        return 0;
    int number = 0;
    for (char c : last.sliced(5)) {
        // The check stops the number before it passes five digits, so int cannot overflow;
        // "album.cue/track0003" gives 3, and "track0000" gives 0, which callers read as no track
        // reference.
        if (c < '0' || c > '9' || number > 9999)
            return 0;
        number = number * 10 + (c - '0');
    }
    // `sheet` is written before the .cue test, so it may be set even when 0 is returned.
    sheet = path.first(slash);
    return NamesSheet(sheet) ? number : 0;
}

} // namespace

ImageLocation LocateImage(const QByteArray &file, const QByteArray &sheetDir)
{
    // The path as the sheet names it is tried first and, when present, taken with no note.
    const PathLocation named = LocatePath(file, sheetDir);
    if (named.Present)
        return {named.Location, true, {}};
    // The folder is listed, hidden files included, only when the named path is missing.
    QStringList files = QDir(QString::fromUtf8(sheetDir)).entryList(QDir::Files | QDir::Hidden);
    QByteArray last = LastPart(file);
    // A FILE name in Windows-1251 bytes is converted so it can be compared with the UTF-8 names
    // from the listing.
    if (!IsValidUtf8(last))
        last = Cp1251ToUtf8(last);
    const QString taken = Substitute(files, QString::fromUtf8(last));
    if (taken.isEmpty())
        return {named.Location, false, {}};
    const QByteArray dir = sheetDir.endsWith('/') ? sheetDir : sheetDir + '/';
    const QByteArray location = dir + QtPathBytes(taken);
    return {
        location, true,
        QStringLiteral("В листе указан %1, взят %2").arg(QuotedName(file), QuotedName(location))};
}

SheetTracks SheetEntries(const QByteArray &sheetPath, const CueSheet &sheet, const QByteArray &path,
                         int onlyTrack)
{
    const QByteArray sheetDir = PlaylistFolder(sheetPath);
    SheetTracks out;
    QList<PlaylistEntry> &entries = out.entries;
    QByteArray lastFile;
    ImageLocation image;
    for (const CueTrack &track : sheet.Tracks) {
        if (onlyTrack != 0 && track.Number != onlyTrack)
            continue;
        // The image is looked up again only for the first kept track or when FILE changes; with
        // onlyTrack set, only that track gets here.
        if (entries.isEmpty() || track.File != lastFile) {
            image = LocateImage(track.File, sheetDir);
            lastFile = track.File;
        }
        PlaylistEntry entry;
        EntryTrack made;
        entry.Title = CueTrackTitle(sheet, track);
        // With a path given, every track entry carries the playlist line as written instead of the
        // FILE name.
        entry.Path = path.isEmpty() ? track.File : path;
        entry.Location = image.Location;
        // A data track is marked missing even when its file exists, and its NotAudio reason
        // replaces the image note.
        entry.Present = image.Present && track.NotAudio.isEmpty();
        // A track last in its file has End -1, so its duration is -1; Start 0 and End 18750 give
        // 250 s.
        entry.Duration = track.End >= 0 ? Seconds(track.End - track.Start) : -1;
        made.Start = track.Start;
        made.End = track.End;
        made.Number = track.Number;
        made.Sheet = sheetPath;
        made.Note = track.NotAudio.isEmpty()
                        ? image.Note
                        : QStringLiteral("Не копируется: %1").arg(track.NotAudio);
        entries.append(std::move(entry));
        out.tracks.append(std::move(made));
    }
    return out;
}

bool ReadSheetFile(const QByteArray &path, QByteArray &bytes)
{
    PlaylistFile file;
    int err = 0;
    // A file that cannot be opened, or whose reported size is over kMaxSheetBytes, is refused
    // before any read.
    if (file.Open(path, err) != PlaylistFile::Opened::Yes || file.Size() > kMaxSheetBytes)
        return false;
    // The buffer holds one byte more than the reported size; reading stops at a read of 0 or a
    // full buffer, and a negative read fails the whole call.
    bytes.resize(qsizetype(file.Size()) + 1);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const qint64 n = file.Read(bytes.data() + got, bytes.size() - got, err);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += qsizetype(n);
    }
    // The result is cut to what was read and never beyond kMaxSheetBytes, even if the file grew
    // after its size was taken.
    bytes.resize(std::min<qsizetype>(got, kMaxSheetBytes));
    return true;
}

PlaylistEntries ExpandSheets(const PlaylistEntries &entries, const QByteArray &baseDir)
{
    QList<PlaylistEntry> out;
    QList<EntryTrack> tracks;
    // `out` and `tracks` stay empty until the first sheet is found, so a list with no sheet is
    // returned without any copy.
    bool changed = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QByteArray sheetPath;
        int onlyTrack = 0;
        QByteArrayView sheetPart;
        // A present entry counts as a sheet when its written path ends in .cue; a missing one may
        // be "sheet.cue/trackN", whose sheet part is looked up from baseDir.
        if (entries.Present(i) && NamesSheet(entries.Path(i))) {
            sheetPath = entries.Location(i);
        } else if (!entries.Present(i) &&
                   (onlyTrack = TrackReference(entries.Path(i), sheetPart)) > 0) {
            const PathLocation found = LocatePath(sheetPart.toByteArray(), baseDir);
            if (found.Present)
                sheetPath = found.Location;
        }
        QByteArray bytes;
        // An entry that names a sheet but cannot be read, or does not look like one, is kept as it
        // is.
        if (sheetPath.isEmpty() || !ReadSheetFile(sheetPath, bytes) || !LooksLikeCueSheet(bytes)) {
            if (changed) {
                out.append(entries.at(i));
                // `tracks` stays the same length as `out`, getting an empty EntryTrack for an
                // entry that had none.
                tracks.append(entries.Track(i) ? *entries.Track(i) : EntryTrack());
            }
            continue;
        }
        if (!changed) {
            changed = true;
            out.reserve(entries.size());
            // At the first sheet, every earlier entry is copied with its track data so both lists
            // stay aligned.
            for (qsizetype k = 0; k < i; ++k) {
                out.append(entries.at(k));
                tracks.append(entries.Track(k) ? *entries.Track(k) : EntryTrack());
            }
        }
        SheetTracks sheet =
            SheetEntries(sheetPath, ReadCueSheet(bytes), entries.Path(i).toByteArray(), onlyTrack);
        out.append(sheet.entries);
        tracks.append(sheet.tracks);
    }
    // The input itself is returned when no entry was expanded.
    return changed ? PlaylistEntries::FromList(out, tracks) : entries;
}
