#pragma once
// ReadPlaylist turns one playlist file (M3U, M3U8, PLS, XSPF, WPL or ASX, chosen by content)
// into its entries and the pending copy list. The file is only read, and closed before the call
// returns. This is the only code that opens a playlist; the format readers work on bytes.
#include "playlist/PlaylistEntry.h"

#include <QByteArray>
#include <QString>

#include <atomic>

struct PlaylistReadResult {
    PlaylistEntries Entries;
    // Each present entry's Location followed by one NUL, in file order; no final NUL. Built
    // when asked for, so a large playlist does not hold its locations twice.
    QByteArray CopyList() const { return Entries.CopyList(); }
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
    // The read was stopped through its ReadControl; nothing else is set.
    bool Cancelled = false;
};

// Watches and steers a read from another thread: the entries found and checked so far, and a
// flag that stops it soon after it is set.
struct ReadControl {
    std::atomic<qsizetype> found{0};
    std::atomic<qsizetype> checked{0};
    std::atomic<bool> cancel{false};
    // Existence checks in flight at once; 0 for the program's default, 1 for one at a time.
    int threads = 0;
    // Keep what each check saw of a file (PlaylistEntries::Seen), for a copy planned at once.
    bool keepSeen = false;
};

// fileName is the playlist's path as bytes, exactly as the file system knows it. Relative
// paths inside the playlist are taken against the playlist's own folder. Each entry's
// locations are tried in order as LocatePath says; entries are looked up on a small pool of
// threads while the file is still being read, with the same results as one after another.
PlaylistReadResult ReadPlaylist(const QByteArray &fileName, ReadControl *control = nullptr);
