#pragma once
// Which kind of file system a destination folder lies on, as far as copying cares.
#include "platform/shell/CopyTypes.h"

#include <QByteArray>

// dirFd is an open descriptor of the folder. FAT and exFAT are recognised both as kernel file
// systems and through FUSE (fusefat, exfat-fuse), from /proc/self/mountinfo.
FileSystemKind DetectFileSystem(int dirFd);

// True when FAT refuses `byte` in a long file name.
bool IsFatForbidden(char byte);
// The name with each byte that FAT refuses replaced by '_'.
QByteArray FatSafeName(const QByteArray &name);
