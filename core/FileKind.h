#pragma once
// The one existence test of the program: what the reader marks present, the copy list holds and
// the window's FileExists answers.
#include <QByteArray>

// True for a regular file, symbolic links followed; never for a name holding a NUL, which the
// system call would silently cut short. Folders, devices, pipes and sockets are not files here.
bool IsRegularFile(const QByteArray &path);
