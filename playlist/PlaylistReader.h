#pragma once
// ReadPlaylist turns one playlist file (M3U, M3U8 or PLS, chosen by content) into its entries
// and the pending copy list. The file is only read, and closed before the call returns.
#include "playlist/PlaylistEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct PlaylistReadResult {
    QList<PlaylistEntry> Entries;
    // Each present entry's Location followed by one NUL, in file order; no final NUL.
    QByteArray CopyList;
    // The file held at least one byte.
    bool NonEmpty = false;
    // False when the file could not be opened or read; Error then says why, in Russian,
    // naming the file, and the other fields are empty.
    bool Opened = false;
    QString Error;
};

// fileName is the playlist's path as bytes, exactly as the file system knows it.
PlaylistReadResult ReadPlaylist(const QByteArray &fileName);
