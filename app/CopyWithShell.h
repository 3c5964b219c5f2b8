#pragma once
// The copy step of the window: one request to the shell's file operation that copies every
// file of the finished source list into the folder `To`, flat, and returns its result.
#include "engine/CopyEngine.h"

#include <QByteArray>
#include <QList>

// From: path NUL path NUL ... NUL NUL (the copy list with its final NUL appended).
// To: the destination folder. Returns the file operation's result unchanged (0 = success).
int CopyWithShell(QByteArray From, QByteArray To);

// The same request for the sources of a copy session, with the engine's options for them
// whole (names, copies kept, removals, the playlist, the record, the conversion).
int CopyWithShell(QByteArray To, const QList<QByteArray> &sources, const CopyOptions &options);
