#pragma once
// The check before a copy for a device with limits: what the device will find on the stick
// (its file system, its partition, the files and folders on it, the user's own too) against
// what it reads, said before any byte is written: what the limits will change, what the
// person should know, and what the copy cannot keep, which stops it.
#include "core/DeviceLimits.h"
#include "engine/fs/Volume.h"

#include <QString>
#include <QStringList>

struct DeviceCopyFacts {
    VolumeFacts volume;
    VolumeCount onVolume;         // what the stick holds before the copy
    qsizetype files = 0;          // files the copy leaves in the folder (the list's, a playlist)
    qsizetype othersInFolder = 0; // files in the folder that are not the copy's and stay
    int foldersMade = 0;          // folders the copy makes (none while every file fits one)
    qsizetype namesChanged = 0;   // names the limits shorten or spell otherwise
    qsizetype playlistParts = 1;
};

struct DeviceVerdict {
    QStringList changes; // «имена 12 файлов укорочены или записаны латиницей»
    QStringList notes; // «папка на втором разделе: …»
    QString refusal;   // why the copy must not start; empty when it may
};

DeviceVerdict CheckDevice(const DeviceLimits &limits, const DeviceCopyFacts &facts);
