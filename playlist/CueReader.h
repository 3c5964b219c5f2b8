#pragma once
// A CUE sheet read from its bytes: the disc's fields and its tracks, each with the file it lies
// in and its span there in CD frames (75 a second). Sheets come in many hands: a UTF-8 or
// UTF-16 byte-order mark, UTF-8 or else Windows-1251 text, any line ends, keywords in any case,
// values quoted or not, REM anywhere. A sheet that breaks off is read up to the fault.
#include "playlist/XmlPlaylistReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

struct CueTrack {
    int Number = 0;
    QByteArray File;     // the FILE in force at INDEX 01, as written
    QByteArray FileType; // WAVE, MP3, AIFF, BINARY, MOTOROLA, FLAC…, upper case
    QByteArray Mode;     // AUDIO, MODE1/2352, …, upper case
    QByteArray Title, Performer, Songwriter, Isrc;
    QByteArray ReplayGain, ReplayPeak; // REM REPLAYGAIN_TRACK_GAIN / _PEAK, as written
    qint64 Index00 = -1;               // in the file named by Index00File; -1 when none
    QByteArray Index00File;
    qint64 Index01 = -1;
    qint64 Pregap = 0, Postgap = 0; // silence the sheet adds; it is not in the file
    // Where the track's own file is cut: from Start up to End (-1: the end of the file). The
    // gap before a track goes with the track before it; a track first in its file starts at
    // the file's beginning, so a hidden gap stays in it.
    qint64 Start = 0, End = -1;
    // Empty for an audio track; else why it is not copied, in Russian.
    QString NotAudio;
};

struct CueSheet {
    QByteArray Title, Performer, Songwriter, Catalog;
    QByteArray Date, Genre, Comment, DiscId;
    QByteArray AlbumGain, AlbumPeak; // REM REPLAYGAIN_ALBUM_GAIN / _PEAK
    QList<CueTrack> Tracks;          // in sheet order
    // Where the sheet broke off and why; the tracks before it are kept.
    std::optional<ReadFault> Fault;
};

// True when the bytes read as a CUE sheet: after blank lines and the disc's own fields, a
// FILE line, then (REM lines aside) a TRACK line. Only the first bytes are looked at.
bool LooksLikeCueSheet(QByteArrayView bytes);

// Reads a whole sheet. Titles and names come out in UTF-8 (a sheet that is not valid UTF-8 is
// read as Windows-1251); File stays as written, bytes and all.
CueSheet ReadCueSheet(QByteArrayView bytes);

// mm:ss:ff; the minutes may pass 99. Empty for a negative time.
QByteArray CueTime(qint64 frames);

// «Исполнитель - Название» as XSPF titles are made: the track's PERFORMER, else the disc's,
// and its TITLE; the one that is there when the other is not, else «Трек NN».
QByteArray CueTrackTitle(const CueSheet &sheet, const CueTrack &track);
