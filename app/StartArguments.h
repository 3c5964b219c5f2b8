#pragma once
// The window program's command line: `listhauler [PLAYLIST]`, `-h`/`--help`, `-v`/`--version`.
// A file manager's «Открыть с помощью» and the desktop entry's %f give the playlist.
#include <QByteArray>
#include <QString>

#include <optional>

class TForm1;

struct StartArguments {
    enum Request { Window, Help, Version, WrongUsage };
    Request request = Window;
    std::optional<QByteArray> playlist; // the file to read at start, its bytes as given
    QString error;                      // for WrongUsage: why, in Russian
};

// argv as main() has it. Parsed again once the application object has taken Qt's own options
// (-platform, -style …) out of it; the first parse answers --help and --version without one.
StartArguments ParseStartArguments(int argc, char **argv);

// Prints the help, the version or what is wrong with the call; returns the exit code.
int AnswerOnConsole(const StartArguments &arguments);

// Shows the window and, once the message loop runs, reads the playlist given at start as
// Open does: a file that cannot be read is named in a warning over an empty window.
void ShowWindow(TForm1 &Form1, const StartArguments &arguments);
