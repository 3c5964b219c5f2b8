#pragma once
// One entry of a playlist, in file order.
#include <QByteArray>

struct PlaylistEntry {
    QByteArray Title;     // the title as written (raw bytes; decode only for display)
    QByteArray Path;      // the path line as written; what the window shows
    bool Present = false; // Location names a regular file (symbolic links followed)
    QByteArray Location;  // the file-system path that was tested and that goes into CopyList
    int Duration = -1;    // seconds, from the playlist; -1 when unknown
};
