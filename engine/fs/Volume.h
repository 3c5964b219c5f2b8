#pragma once
// What a device will find on the volume a folder lies on: which file system it is (a car stereo
// reads FAT32 and perhaps exFAT, seldom NTFS), which partition of its disk (many read only the
// first), and how many files and folders the whole volume holds (they count the user's own too).
#include <QByteArray>
#include <QString>

struct VolumeFacts {
    bool known = false; // false: nothing could be learnt of the volume
    // "FAT32", "FAT16", "FAT12", "FAT" (of an unknown width), "exFAT", "NTFS" or the system's
    // own name of another («ext4», «tmpfs»).
    QString fileSystem;
    // 1 for the first partition of its disk, 2 for the second, …; 0 for a disk without a
    // partition table, or where the system does not say.
    int partition = 0;
    QByteArray root; // the volume's top folder
};
VolumeFacts VolumeOf(const QByteArray &folder);

struct VolumeCount {
    qint64 files = 0;   // every file below the top folder
    qint64 folders = 0; // every folder below it, the top one left out
    qint64 mostInOneFolder = 0;
    bool complete = true; // false: a folder could not be read, or the walk was cut short
};
// Counts what lies on the volume below `root`, not following links and not crossing into
// another volume; stops, incomplete, past `atMost` files and folders together.
VolumeCount CountOnVolume(const QByteArray &root, qint64 atMost = 1000000);
