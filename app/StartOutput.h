#pragma once
// Where the window program's --help and --version go, one side per system: on Linux the
// standard streams; on Windows, where a windowed program has no console of its own, the
// console it was started from, or a message box when there is none.
#include <QString>

#include <cstdio>

// Writes text (UTF-8 on a pipe or in a file) to stdout or stderr.
void WriteStartText(FILE *to, const QString &text);
// Where the help sends a person for the rest: the manual page, or on Windows the README.
QString MoreHelpText();
