#pragma once
// The console commands. Each takes the arguments after its own name and returns the exit
// code: 0 done, 1 failures (for copy also files that were missing), 2 wrong usage,
// 3 cancelled.
#include <QString>

int RunList(int argc, char **argv);
int RunCopy(int argc, char **argv);

// What each command's --help says about it; the program's --help shows them all.
QString ListHelp();
QString CopyHelp();
// The formats, the exit codes and where to read more: the end of every help text.
QString HelpFooter();

// Prints a help text on stdout; returns 0.
int ShowHelp(const QString &text);
// Wrong usage: why, and how the program is used, on stderr; returns 2.
int WrongUsage(const QString &why);
