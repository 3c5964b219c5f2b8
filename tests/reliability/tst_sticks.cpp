// What a stick holds after a copy was killed or cancelled, on FAT (fusefat) and exFAT
// (exfat-fuse on a loop device): no file under its real name is ever partial, the next run
// finishes the job, and conversions completed before the end are known as complete by the
// next update.
#include "tests/media/MediaFixtures.h"
#include "tests/reliability/Harness.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace rel;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// A FAT or exFAT volume for one case, or the reason there is none.
struct Stick {
    std::unique_ptr<Mount> fat;
    std::unique_ptr<ExFatVolume> exfat;
    QByteArray path, image;

    QString Make(const QString &fs, const QByteArray &run, qint64 bytes)
    {
        QDir().mkpath(QFile::decodeName(run));
        path = run + "/stick";
        image = run + "/stick.img";
        QString error;
        if (fs == QLatin1String("fat")) {
            if (QString why = CannotMountFat(); !why.isEmpty())
                return why;
            fat = Mount::Fat(image, path, bytes, &error);
            return fat ? QString() : error;
        }
        if (fs == QLatin1String("exfat")) {
            if (QString why = ExFatVolume::Cannot(); !why.isEmpty())
                return why;
            exfat = std::make_unique<ExFatVolume>();
            error = exfat->Make(image, path, bytes);
            return error.isEmpty() ? QString() : QStringLiteral("no exFAT volume: ") + error;
        }
        QDir().mkpath(QFile::decodeName(path));
        return {};
    }
};

// Names in `dir` that end so, hidden ones aside.
int CountFiles(const QByteArray &dir, const QString &pattern)
{
    return int(QDir(QFile::decodeName(dir)).entryList({pattern}, QDir::Files).size());
}

// «скопировать N» of the update's plan line.
int CopiedInPlan(const QByteArray &out)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("скопировать (\\d+)")).match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class TestSticks : public QObject, CaseFolder {
    Q_OBJECT
private slots:
    void initTestCase() { OpenCaseFolder(); }

    void killedInTheMiddleOfAFile_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::newRow("fat") << QStringLiteral("fat");
        QTest::newRow("exfat") << QStringLiteral("exfat");
    }

    // SIGKILL while a large file is half written: nothing is under its real name but complete
    // copies (the one being written waits under a hidden name), and the next run completes
    // the copy and leaves neither a temporary file nor the folder it was written in.
    void killedInTheMiddleOfAFile()
    {
        QFETCH(QString, fs);
        const QByteArray run = NextRun();
        Stick stick;
        if (const QString why = stick.Make(fs, run, 96 * MiB); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QByteArray src = run + "/src";
        QVERIFY(QDir().mkpath(QFile::decodeName(src)));
        QList<Source> sources;
        QList<QByteArray> lines;
        const qint64 sizes[] = {MiB, 40 * MiB, MiB};
        for (int i = 0; i < 3; ++i) {
            const QByteArray path = src + "/0" + QByteArray::number(i + 1) + " - big.mp3";
            QCOMPARE(WriteRandomFile(path, 50 + i, sizes[i]), QString());
            lines << path;
            sources << MakeSource(path);
        }
        const QByteArray list = run + "/list.m3u";
        QVERIFY(WriteFile(list, ExtendedM3u(lines)));
        const QStringList copy{QStringLiteral("copy"), QFile::decodeName(list),
                               QFile::decodeName(stick.path)};

        RunOptions o;
        const qint64 from = sizes[0] + sizes[1] / 5, to = sizes[0] + sizes[1] * 4 / 5;
        o.killWhen = [&](qint64 pid) {
            const qint64 done = CopiedBytes(pid, sources);
            return done >= from && done <= to;
        };
        const RunResult killed = RunCli(copy, o);
        QVERIFY2(killed.killed, qPrintable(killed.describe()));
        CheckOptions afterKill;
        afterKill.tolerateHidden = true; // the hidden file being written, for the next run
        afterKill.foldCase = true;
        const CheckReport report = CheckInvariants(sources, {}, stick.path, afterKill);
        QVERIFY2(report.violation.isEmpty(), qPrintable(report.violation));
        QVERIFY2(report.complete.contains(FileName(lines[0])),
                 report.complete.join(' ').constData());
        QVERIFY(!report.complete.contains(FileName(lines[1])));

        const RunResult next = RunCli(copy);
        QVERIFY2(next.exitCode == 0, qPrintable(next.describe()));
        CheckOptions strict;
        strict.foldCase = true;
        const CheckReport done = CheckInvariants(sources, {}, stick.path, strict);
        QVERIFY2(done.violation.isEmpty(), qPrintable(done.violation));
        QCOMPARE(done.complete.size(), 3);
        if (stick.exfat) { // exfat-fuse lists in its memory's order until mounted again
            stick.exfat->Unmount();
            QCOMPARE(stick.exfat->Mount(), QString());
        }
        QList<QByteArray> order = DirectoryOrder(stick.path);
        order.removeAll(".listhauler");
        order.removeAll("list.m3u8");
        QCOMPARE(order,
                 QList<QByteArray>({FileName(lines[0]), FileName(lines[1]), FileName(lines[2])}));
    }

    void stoppedWhileConverting_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<int>("signal");
        QTest::newRow("killed, fat") << QStringLiteral("fat") << int(SIGKILL);
        QTest::newRow("cancelled, fat") << QStringLiteral("fat") << int(SIGTERM);
        QTest::newRow("cancelled, local disk") << QStringLiteral("local") << int(SIGTERM);
    }

    // An update that converts four files, stopped once three of its MP3s are in place (SIGKILL,
    // or SIGTERM, which cancels as Ctrl-C does): the next update converts only what is missing,
    // since every complete MP3 is in the record with its size.
    void stoppedWhileConverting()
    {
        QFETCH(QString, fs);
        QFETCH(int, signal);
        if (const QString missing = fixtures::MissingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QByteArray run = NextRun();
        Stick stick;
        if (const QString why = stick.Make(fs, run, 64 * MiB); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QByteArray src = run + "/src";
        QVERIFY(QDir().mkpath(QFile::decodeName(src)));
        QList<QByteArray> lines;
        for (int i = 0; i < 4; ++i) {
            const QByteArray path = src + "/t" + QByteArray::number(i + 1) + ".flac";
            QVERIFY(fixtures::Tone(QFile::decodeName(path),
                                   {QStringLiteral("-c:a"), QStringLiteral("flac")}, 44100, 40));
            lines << path;
        }
        const QByteArray list = run + "/list.m3u";
        QVERIFY(WriteFile(list, ExtendedM3u(lines)));
        const QStringList update{QStringLiteral("copy"),  QStringLiteral("--update"),
                                 QStringLiteral("--yes"), QStringLiteral("--convert=all"),
                                 QFile::decodeName(list), QFile::decodeName(stick.path)};

        int present = -1;
        for (int attempt = 0; attempt < 5 && present < 0; ++attempt) {
            QDir stickDir(QFile::decodeName(stick.path));
            for (const QString &n :
                 stickDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                QDir(stickDir.filePath(n)).removeRecursively(), stickDir.remove(n);
            RunOptions o;
            o.killSignal = signal;
            o.killWhen = [&](qint64) {
                return CountFiles(stick.path, QStringLiteral("*.mp3")) >= 3;
            };
            const RunResult stopped = RunCli(update, o);
            QVERIFY2(!stopped.timedOut, qPrintable(stopped.describe()));
            if (!stopped.signalSent || stopped.exitCode == 0)
                continue; // it had finished: nothing was stopped
            present = CountFiles(stick.path, QStringLiteral("*.mp3"));
        }
        if (present < 0)
            QSKIP("every run finished before it could be stopped");
        QVERIFY2(present >= 3, qPrintable(QString::number(present)));

        const RunResult next = RunCli(update);
        QVERIFY2(next.exitCode == 0, qPrintable(next.describe()));
        const int copied = CopiedInPlan(next.out);
        // A kill may come between a file's rename and the journal that names it complete.
        const int most = 4 - present + (signal == SIGKILL ? 1 : 0);
        QVERIFY2(copied >= 4 - present && copied <= most,
                 qPrintable(QStringLiteral("%1 MP3s were complete, the next update made %2 again: ")
                                .arg(present)
                                .arg(copied) +
                            QString::fromUtf8(next.out)));
        QCOMPARE(CountFiles(stick.path, QStringLiteral("*.mp3")), 4);
    }
};

QTEST_GUILESS_MAIN(TestSticks)
#include "tst_sticks.moc"
