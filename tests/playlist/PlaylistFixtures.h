#pragma once
// What the reader's tests build and compare with: a tree of small files in a temporary folder,
// and the entries read described one a line with the folder written as "@".
#include "playlist/PlaylistReader.h"
#include "tests/TestSystem.h"

#include <QDir>
#include <QTest>

#include <initializer_list>

// "@" in contents and expectations stands for the temporary folder.
constexpr char kRoot = '@';

// A copy list as the reader builds it: each location and a NUL.
inline QByteArray CopyOf(std::initializer_list<const char *> locations)
{
    QByteArray list;
    for (const char *location : locations)
        list.append(location).append('\0');
    return list;
}

// One line per entry: "+" present or "-" missing, the title, the path as written, and with
// `durations` the seconds where the playlist gives them.
inline QByteArray Describe(const PlaylistEntries &entries, const QByteArray &root,
                           bool durations = false)
{
    QByteArray out;
    for (const PlaylistEntry &entry : entries) {
        out += (entry.Present ? "+ " : "- ") + entry.Title + " | " + entry.Path;
        if (durations && entry.Duration >= 0)
            out += " | " + QByteArray::number(entry.Duration);
        out += '\n';
    }
    return out.replace(root, QByteArray(1, kRoot));
}

// The text in UTF-16 with its byte order mark, little-endian unless told.
inline QByteArray Utf16(const QString &text, bool bigEndian = false)
{
    QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
    for (QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        out.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return out;
}

// The folders, then the files (each holding "x"), under `root`.
inline void MakeFiles(const QByteArray &root, std::initializer_list<const char *> folders,
                      std::initializer_list<const char *> files)
{
    for (const char *folder : folders)
        QVERIFY(QDir().mkpath(TestPathText(root + '/' + folder)));
    for (const char *name : files)
        QVERIFY(WriteFile(root + '/' + name, "x"));
}
