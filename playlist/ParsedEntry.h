#pragma once
// An entry as a format reader finds it, before its path is looked up on the file system.
#include <QByteArray>

struct ParsedEntry {
    QByteArray Title;
    QByteArray Path;
    // The path line was longer than the line limit and was cut: it names no file.
    bool PathCut = false;
};
