#pragma once
// The built listhauler-cli run as a script runs it: no terminal, nothing on its input.
#include "tests/TestSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

struct CliRun {
    int exitCode = -1; // -1 when it did not end in time or did not end by itself
    QByteArray out, err;
};

inline QString CliProgram()
{
    return BuiltProgram(QStringLiteral("/cli/listhauler-cli"));
}

inline CliRun RunCli(const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(CliProgram(), arguments);
    CliRun run;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A playlist at `list` naming `files` one a line, and `listhauler-cli copy` of it with `options`
// into `folder` (made first). Did not run (exit code -1) when the playlist cannot be written.
inline CliRun CopyListed(const QStringList &files, const QString &list, const QString &folder,
                         const QStringList &options, int timeoutMs = 60000)
{
    QByteArray text;
    for (const QString &f : files)
        text += QFile::encodeName(f) + '\n';
    if (!WriteFile(list, text))
        return {};
    QDir().mkpath(folder);
    return RunCli(QStringList{QStringLiteral("copy")} + options + QStringList{list, folder},
                  timeoutMs);
}
