#pragma once
// The rules a file of the folder is judged by, asked alike by the update's plan before a run
// and by the engine's last check before it acts: whether the file is still as it was written,
// and which files the list still needs. One definition each, so that the plan's counts and
// what the engine does cannot part.
#include "engine/fs/FileSystem.h"

#include <QList>
#include <QPair>
#include <QSet>

// The size and time of a file as a folder of `kind` keeps them from one mount to the next:
// FAT and exFAT to the even second below (FAT's step; exFAT's finer one is not shown by every
// driver, and a driver may show finer times until the volume is mounted again), elsewhere as
// they are. What the folder's record keeps of a file it wrote.
FileFacts KeptFacts(FileFacts facts, FileSystemKind kind);

// True when the folder's file `now` is still the file whose size and time were `written`
// (recorded after it was written, or seen by the plan a moment ago): a regular file of that
// size, its time the same as the file system keeps it. On FAT and exFAT one 2-second step
// either way is the same time (a driver may round up where another rounds down); elsewhere the
// seconds agree and the nanoseconds too, unless one side has none (a file system or a record
// that keeps only seconds). A size below 0 is a write that may not have finished: never as
// written.
bool StillAsWritten(const FileStat &now, const FileFacts &written, FileSystemKind kind);

// The files a list still needs, by identity (device and inode): the sources it copies from
// and the copies it keeps in the folder. Whatever name a removal gives one of them (another
// case, another encoding, a second link), it stays.
class NeededFiles {
public:
    // A source or a kept copy; one that could not be looked at names no file.
    void Add(const FileStat &st)
    {
        if (st.ok)
            ids_.insert(qMakePair(st.device, st.inode));
    }
    bool Contains(const FileStat &st) const
    {
        return st.ok && ids_.contains(qMakePair(st.device, st.inode));
    }

private:
    QSet<QPair<quint64, quint64>> ids_;
};
