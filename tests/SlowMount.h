#pragma once
// The slow pass-through file system of bench/slowfs mounted over a folder for one test: every
// lookup and attribute request waits delayUs. Needs root, /dev/fuse and lh_slowfs in the
// build (LISTHAULER_BUILD_DIR); Why() says what is missing when it could not mount.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include "tests/TestSystem.h"

class SlowMount {
public:
    SlowMount(const QByteArray &source, const QByteArray &mountPoint, int delayUs)
        : mountPoint_(TestPathText(mountPoint))
    {
        const QString program = qEnvironmentVariable("LISTHAULER_BUILD_DIR") +
                                QStringLiteral("/bench/slowfs/lh_slowfs");
        if (!IsSuperUser())
            why_ = QStringLiteral("mounting the slow file system needs root and FUSE (Linux)");
        else if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
            why_ = QStringLiteral("no /dev/fuse");
        else if (!QFileInfo(program).isExecutable())
            why_ = QStringLiteral("lh_slowfs is not built (libfuse3 missing?): ") + program;
        else if (!QDir().mkpath(mountPoint_) ||
                 QProcess::execute(
                     program, {TestPathText(source), mountPoint_, QString::number(delayUs)}) != 0)
            why_ = QStringLiteral("lh_slowfs did not mount");
        else
            mounted_ = true;
    }
    ~SlowMount()
    {
        if (mounted_)
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), mountPoint_});
    }
    SlowMount(const SlowMount &) = delete;
    SlowMount &operator=(const SlowMount &) = delete;

    bool Mounted() const { return mounted_; }
    QString Why() const { return why_; }

private:
    QString mountPoint_;
    QString why_;
    bool mounted_ = false;
};
