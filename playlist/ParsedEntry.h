#pragma once
// An entry as a format reader finds it, before its path is looked up on the file system.
#include "playlist/PathLocation.h"

#include <QByteArray>

struct ParsedEntry {
    QByteArray Title;
    QByteArray Path;
    // The path line was longer than the line limit and was cut: it names no file.
    bool PathCut = false;
    // How Path is written: a plain path (M3U, PLS, WPL, ASX) or a URI reference (XSPF).
    PathForm Form = PathForm::Plain;
    // Seconds, as the playlist gives them; -1 when it gives none or no number.
    int Duration = -1;
};
