#pragma once
// ReadPlaylist turns one playlist file (M3U, M3U8, PLS, XSPF, WPL or ASX, chosen by content)
// into its entries and the pending copy list. The file is only read, and closed before the call
// returns. This is the only code that opens a playlist; the format readers work on bytes.
#include "playlist/PlaylistEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct PlaylistReadResult {
    QList<PlaylistEntry> Entries;
    // Each present entry's Location followed by one NUL, in file order; no final NUL.
    QByteArray CopyList;
    // The file held at least one byte before its end (or a Ctrl-Z, which ends the text).
    bool NonEmpty = false;
    // False when the file could not be opened or read, is not a regular file (a folder,
    // a device), or is XML that is no playlist; Error then says why, in Russian, naming the file,
    // and the other fields are empty.
    bool Opened = false;
    QString Error;
    // Set when the file was read but is damaged (a playlist that breaks off): Entries holds
    // what came before the fault, and this says, in Russian, which file, where and what.
    QString Warning;
};

// fileName is the playlist's path as bytes, exactly as the file system knows it. Relative
// paths inside the playlist are taken against the playlist's own folder.
PlaylistReadResult ReadPlaylist(const QByteArray &fileName);
