#pragma once
// The copy step of the window: one request to the shell's file operation that copies every
// file of the finished source list into the folder `To`, flat, and returns its result.
#include "session/CopySession.h"

#include <QByteArray>
#include <QList>

// From: path NUL path NUL ... NUL NUL (the copy list with its final NUL appended).
// To: the destination folder. Returns the file operation's result unchanged (0 = success).
int CopyWithShell(QByteArray From, QByteArray To);

// The same request for a copy session's work, whole (names, copies kept, removals through
// the session's gate, the playlist, the record, the conversion): the shell decides nothing
// of its own, asks the engine's questions in its dialogs and hands back the engine's report.
// The session's EngineStep for the window; the observer's engine questions are the shell's.
CopyReport CopyWithShell(const CopyWork &work, CopyObserver &observer);
