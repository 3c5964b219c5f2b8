#pragma once
// Which kind of file system a destination folder lies on, as far as copying cares.
#include "engine/CopyTypes.h"

#include <QByteArray>

// True when FAT refuses `byte` in a long file name.
bool IsFatForbidden(char byte);
// The name with each byte that FAT refuses replaced by '_'.
QByteArray FatSafeName(const QByteArray &name);

// The name shortened, at a character boundary at the end of its stem and never in its
// extension, until the file system can hold it: 255 bytes, or on FAT, exFAT and Windows 255
// UTF-16 units. A name that fits is returned as it is.
QByteArray FitName(const QByteArray &name, FileSystemKind kind);
// stem + tail, with the stem shortened in the same way until the whole fits.
QByteArray FitStem(QByteArray stem, const QByteArray &tail, FileSystemKind kind);
