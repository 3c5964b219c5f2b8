#pragma once
// The terminal of listhauler-cli, one side per system (Console_posix.cpp, Console_win.cpp):
// the program writes UTF-8, which a Windows console is given as wide characters and a file or
// a pipe gets as it is, on both systems.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <cstdio>

namespace Console {

// Once at start: on Windows the standard streams in binary mode (the same bytes as on Linux,
// no '\n' turned into CR LF) and the console's escape sequences on.
void Start();
// UTF-8 bytes to stdout or stderr. A character cut between two writes comes out whole.
void Write(FILE *to, QByteArrayView utf8);
// One line typed at the prompt, with its '\n', as UTF-8 (a Windows console gives wide
// characters); false at the end of input.
bool ReadLine(QByteArray &utf8);
// How many columns the terminal of stderr has; 80 when it is not known.
int Columns();
// True when a person can answer: stdin and stderr are both at a terminal.
bool IsInteractive();
// Ctrl-C, a closed terminal or console window, or a polite kill set `flag`, so that a copy can
// stop with no partial file left; a second Ctrl-C ends the program at once.
void CatchInterrupts(std::atomic<bool> &flag);
// The folder the running program was started from, with '/' separators: where the conversion
// module lies beside it.
QString ProgramFolder();

} // namespace Console
