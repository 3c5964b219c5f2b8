#pragma once
// The built listhauler-cli run as a script runs it: no terminal, nothing on its input.
#include "tests/TestSystem.h"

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
