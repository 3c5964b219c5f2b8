#pragma once
// The copy step of the window: one request to the shell's file operation that copies every
// file of the finished source list into the folder `To`, flat, and returns its result.
#include <QByteArray>

// From: path NUL path NUL ... NUL NUL (the copy list with its final NUL appended).
// To: the destination folder. Returns the file operation's result unchanged (0 = success).
int CopyWithShell(QByteArray From, QByteArray To);
