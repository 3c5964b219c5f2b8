#pragma once
// Which kind of file system a destination folder lies on, as far as copying cares.
#include "engine/CopyTypes.h"

#include <QByteArray>

// True when FAT refuses `byte` in a long file name.
bool IsFatForbidden(char byte);
// The name with each byte that FAT refuses replaced by '_', and a name that Windows keeps for a
// device given a '_' after it («nul.mp3» → «nul_.mp3»).
QByteArray FatSafeName(const QByteArray &name);

// Whose a name is, which decides how far a folder's rules change it.
enum class NameOwner {
    // Given by the caller: kept as given, only shortened to fit (FitName). A name the folder
    // refuses then fails (or is asked about on FAT) rather than land under another name.
    Caller,
    // Taken from the source: made as the folder's system would, but on FAT and exFAT with the
    // bytes they refuse kept, so that the user is asked about them first.
    Source,
    // Made by the program (its playlist, its record, the update's names), or agreed to by the
    // user: under every rule of the folder.
    Program,
};

// The name that a file wanted as `name` gets in a folder of `kind`: the one rule of the plan,
// the engine and the made files. Where the folder takes names by Windows' rules, the spaces and
// dots at its end are dropped, as Windows drops them from a path (to Windows it is the same
// name), and the name is FatSafeName too, as far as `owner` allows; then shortened as FitName.
QByteArray FolderName(const QByteArray &name, FileSystemKind kind, NameOwner owner);

// The name shortened, at a character boundary at the end of its stem and never in its
// extension, until the file system can hold it: 255 bytes, or on FAT, exFAT and Windows 255
// UTF-16 units. A name that fits is returned as it is.
QByteArray FitName(const QByteArray &name, FileSystemKind kind);
// stem + tail, with the stem shortened in the same way until the whole fits.
QByteArray FitStem(QByteArray stem, const QByteArray &tail, FileSystemKind kind);

// A placeholder that an update on FAT puts in a free gap of the folder's directory for a
// moment, so that the entries it makes next land after everything that is there: an empty
// file whose short 8.3 name (one directory slot) holds its process id and a number,
// «~00012AB.00F». Once a run that made one is gone, RemoveStaleTemps removes it.
QByteArray PlaceholderName(qint64 pid, int number);
// The process id in a PlaceholderName, or 0 when the name is not of that form.
qint64 PlaceholderOwner(const QByteArray &name);
