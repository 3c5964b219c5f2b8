/*
 * Rounds recorded file times to what FAT and exFAT keep, and compares a file's current status with
 * its record under that rounding.
 */
#include "engine/fs/FileRules.h"

#include <QtGlobal>

FileFacts KeptFacts(FileFacts facts, FileSystemKind kind)
{
    if (kind != FileSystemKind::Ordinary) {
        facts.mtimeSec &= ~qint64(1);
        facts.mtimeNsec = 0;
    }
    return facts;
}

bool StillAsWritten(const FileStat &now, const FileFacts &written, FileSystemKind kind)
{
    if (!now.regular || written.size < 0 || now.size != written.size)
        return false;
    const FileFacts a = KeptFacts({now.size, now.mtimeSec, false, now.mtimeNsec}, kind);
    const FileFacts b = KeptFacts(written, kind);
    // Example: written at 100 s and now shown at 102 s is still as written; shown at 104 s it is
    // not.
    if (kind != FileSystemKind::Ordinary)
        return qAbs(a.mtimeSec - b.mtimeSec) <= 2;
    return a.mtimeSec == b.mtimeSec &&
           (a.mtimeNsec == b.mtimeNsec || a.mtimeNsec == 0 || b.mtimeNsec == 0);
}
