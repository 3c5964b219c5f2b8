#pragma once
// What an entry that is one track of an album image (a CUE sheet's track) adds to an entry:
// where in the image it lies, which sheet and track it comes from, and what a person should
// know of it. An entry that is a whole file has none.
#include <QByteArray>
#include <QString>

struct EntryTrack {
    // In CD frames (75 a second) within the image; Start -1 for a whole file, End -1 for a
    // track that runs to the end of its image.
    qint64 Start = -1;
    qint64 End = -1;
    int Number = 0;   // the track's number in its sheet
    QByteArray Sheet; // the sheet's path, as the file system knows it
    QString Note;     // which file was taken for the one the sheet names, or why it is not
                      // copied; empty when there is nothing to say
    bool IsTrack() const { return Start >= 0; }
};
