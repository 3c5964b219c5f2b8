#pragma once
// The one existence test of the program: what the reader marks present, the copy list holds and
// the window's FileExists answers.
#include <QByteArray>

// What the test saw of a regular file, where the system tells it with the answer (on Linux its
// size, time and identity), so that the plan of a copy need not ask the disk again; size -1
// where it did not (Windows asks only for the kind).
struct SeenFile {
    qint64 size = -1;
    qint64 mtimeSec = 0, mtimeNsec = 0;
    quint64 device = 0, inode = 0;
};

// True for a regular file, symbolic links followed; never for a name holding a NUL, which the
// system call would silently cut short. Folders, devices, pipes and sockets are not files here.
bool IsRegularFile(const QByteArray &path, SeenFile *seen = nullptr);

// The path of a regular file with its file name as its folder spells it, where the file system
// takes names without their case (FAT, exFAT, NTFS, a Windows share; every folder on Windows):
// «…/ГРУППА КРОВИ.MP3» is then «…/Группа крови.mp3», as Explorer shows it, and a Windows
// path's spaces and dots at the end are gone. The path itself elsewhere, and when the folder
// cannot be read. `seen`: what IsRegularFile saw of it, where it was kept.
QByteArray SpelledOnDisk(const QByteArray &path, const SeenFile *seen = nullptr);
