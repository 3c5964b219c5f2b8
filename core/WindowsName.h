#pragma once
// File names as Windows takes them: the bytes it refuses, the spaces and dots it drops from the
// end of a path, and the device names it keeps for itself. A stick is read on Windows sooner or
// later, so FAT and exFAT follow these rules on every system.
#include <QByteArray>

// True when Windows (and so FAT and exFAT) refuses `byte` in a file name; '/', which no
// system takes in a name, is the caller's to refuse.
bool IsWindowsForbidden(char byte);

// The name without the spaces and dots at its end, which Windows drops from every path; the
// name as it is when nothing else would be left of it.
QByteArray WithoutWindowsTail(const QByteArray &name);

// True for a name that Windows keeps for a device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9), in
// any case and with any extension («nul.mp3», «Com1.tar.gz»).
bool IsReservedName(const QByteArray &name);
// A reserved name with '_' after the part before its first dot («Nul.mp3» → «Nul_.mp3»); any
// other name as it is.
QByteArray WithoutReservedName(const QByteArray &name);

// A name the program made (from the tags, in Latin letters) as every folder takes it: each
// refused byte '_', no spaces and dots at its end, no device name.
QByteArray WindowsSafeName(const QByteArray &name);
