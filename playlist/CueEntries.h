#pragma once
// A CUE sheet as a playlist: an entry per track, each pointing at the album image it lies in,
// and playlists whose lines name a sheet (or one track of it, "album.cue/track0003") read as
// the sheet's tracks in that place.
#include "playlist/CueReader.h"
#include "playlist/PlaylistEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Where the image that a FILE line names is, looked for as users' tools do when it is not
// where the sheet says: the last part of a Windows path, names compared without case, the
// same name with another audio extension (album.wav → album.flac, .ape, .wv, .m4a, …).
struct ImageLocation {
    QByteArray Location;
    bool Present = false;
    QString Note; // which file was taken instead of the one named, when one was
};
ImageLocation LocateImage(const QByteArray &file, const QByteArray &sheetDir);

// The sheet's tracks as entries, in sheet order; `onlyTrack` (when not 0) keeps that track
// alone. `path` is each entry's path as written: the FILE line's name when empty. A data track
// is listed as missing, its Note saying why.
struct SheetTracks {
    QList<PlaylistEntry> entries;
    QList<EntryTrack> tracks; // beside the entries
};
SheetTracks SheetEntries(const QByteArray &sheetPath, const CueSheet &sheet,
                         const QByteArray &path = {}, int onlyTrack = 0);

// The largest sheet read; a bigger file is no sheet that a ripper wrote.
constexpr qint64 kMaxSheetBytes = 4 * 1024 * 1024;

// Reads a sheet file whole (up to kMaxSheetBytes); false when it cannot be read.
bool ReadSheetFile(const QByteArray &path, QByteArray &bytes);

// The entries with each one that names a sheet, or a track of one, replaced by the sheet's
// tracks; the same list when none does.
PlaylistEntries ExpandSheets(const PlaylistEntries &entries, const QByteArray &baseDir);
