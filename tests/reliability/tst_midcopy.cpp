// Faults in the middle of a copy, against the console: a source cut short by another process
// while it is read, and the FUSE process of the destination's or of a source's volume killed
// (as a stick pulled out ends it). Each moment is found from the copy's own open files. The
// copy must say so in one Russian line, end at once with a failure, and leave nothing damaged:
// after a remount the destination holds complete files, and the file being written only under
// a hidden name that the next run clears.
#include "tests/reliability/Harness.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace rel;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr int kLossTimeoutMs = 10000; // only a hang goes past this

// The lines of standard error that are not progress: what the copy had to say.
QStringList Messages(const QByteArray &err)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(err).split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.startsWith(QStringLiteral("Копирование: ")) &&
            line != QStringLiteral("Запись на диск…"))
            lines << line;
    }
    return lines;
}

// Latin words outside the quoted file names: the C library's English has slipped through.
QString EnglishIn(const QStringList &lines)
{
    static const QRegularExpression quoted(QStringLiteral("«[^»]*»"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (QString line : lines) {
        line.remove(quoted);
        if (line.contains(word))
            return line;
    }
    return {};
}

using Fixture = Tracks;

Fixture MakeSources(const QByteArray &dir, const QByteArray &listDir, int count, qint64 size,
                    quint64 seed)
{
    return MakeTracks(dir, listDir + "/list.m3u", count, size, seed);
}

RunResult Copy(const Fixture &f, const QByteArray &dest, const RunOptions &options)
{
    return RunCli({QStringLiteral("copy"), QFile::decodeName(f.playlist), QFile::decodeName(dest)},
                  options);
}

} // namespace

class TestMidCopy : public QObject, CaseFolder {
    Q_OBJECT

    QByteArray FreshRun()
    {
        const QByteArray run = NextRun();
        QDir().mkpath(QFile::decodeName(run + "/src"));
        QDir().mkpath(QFile::decodeName(run + "/dest"));
        return run;
    }

private slots:
    void initTestCase() { OpenCaseFolder(); }

    // A large source truncated by another process when a quarter of it has been copied: the
    // file fails as changed, nothing of it appears under its name, the others are copied.
    void truncatedSource_data()
    {
        QTest::addColumn<bool>("fat");
        QTest::newRow("local disk") << false;
        QTest::newRow("FAT") << true;
    }
    void truncatedSource()
    {
        QFETCH(bool, fat);
        const QByteArray run = FreshRun();
        std::unique_ptr<Mount> volume;
        QByteArray dest = run + "/dest";
        if (fat) {
            const QString why = CannotMountFat();
            if (!why.isEmpty())
                QSKIP(qPrintable(why));
            QString error;
            volume = Mount::Fat(run + "/fat.img", run + "/fat", 64 * MiB, &error);
            QVERIFY2(volume, qPrintable(error));
            dest = volume->path() + "/music";
            QVERIFY(QDir().mkpath(QFile::decodeName(dest)));
        }
        const QByteArray big = run + "/src/big.bin";
        const QByteArray before = run + "/src/before.flac", after = run + "/src/after.flac";
        QCOMPARE(WriteRandomFile(before, 1, 100000), QString());
        QCOMPARE(WriteRandomFile(after, 2, 200000), QString());
        const qint64 size = (fat ? 12 : 64) * MiB;
        Fixture f;
        f.playlist = run + "/list.m3u";
        QVERIFY(WriteFile(f.playlist, ExtendedM3u({before, big, after})));

        bool cut = false;
        RunResult r;
        // A machine that copies the whole file between two looks leaves no moment to cut it:
        // try again with a fresh file.
        for (int attempt = 0; attempt < 3 && !cut; ++attempt) {
            QDir(QFile::decodeName(dest)).removeRecursively();
            QVERIFY(QDir().mkpath(QFile::decodeName(dest)));
            QCOMPARE(WriteRandomFile(big, 3, size), QString());
            f.sources = {MakeSource(before), MakeSource(big), MakeSource(after)};
            const qint64 at = f.sources[0].state.size + size / 4;
            RunOptions o;
            o.killWhen = [&](qint64 pid) {
                if (!cut && CopiedBytes(pid, f.sources) >= at)
                    cut = ::truncate(big.constData(), 1 * MiB) == 0;
                return false;
            };
            r = Copy(f, dest, o);
        }
        QVERIFY2(cut, "every copy of the large file was over before it could be cut");
        QVERIFY2(!r.timedOut && !r.killed, qPrintable(r.describe()));
        QCOMPARE(r.exitCode, 1);
        const QStringList messages = Messages(r.err);
        QCOMPARE(messages, QStringList{QStringLiteral("Файл «") + QFile::decodeName(big) +
                                       QStringLiteral("» изменился во время копирования")});
        QVERIFY2(!r.out.contains("big.bin"), r.out.constData());
        // The two unchanged files are complete, and nothing else is there: no temporary, and
        // no file of the large one's name.
        const CheckReport report =
            CheckInvariants({f.sources[0], f.sources[2]}, {}, dest, CheckOptions{});
        QVERIFY2(report.violation.isEmpty(), qPrintable(report.violation));
        QCOMPARE(report.complete.size(), 2);
        qInfo("a %lld MiB source cut to 1 MiB at a quarter of its copy%s: reported as changed, "
              "not copied, the other two complete",
              size / MiB, fat ? " onto FAT" : "");
    }

    // The FUSE process of the destination or of the sources' volume killed in the middle of the
    // second of four files: one Russian message that names the folder, an exit of 1 within
    // seconds, and after a remount nothing lost or damaged.
    void volumeLost_data()
    {
        QTest::addColumn<bool>("destination");
        QTest::newRow("destination") << true;
        QTest::newRow("source") << false;
    }
    void volumeLost()
    {
        QFETCH(bool, destination);
        const QString why = CannotMountFat();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        const QByteArray run = FreshRun();
        QString error;
        auto volume = Mount::Fat(run + "/fat.img", run + "/fat", 64 * MiB, &error);
        QVERIFY2(volume, qPrintable(error));
        const QByteArray onFat = volume->path() + "/music";
        QVERIFY(QDir().mkpath(QFile::decodeName(onFat)));
        const QByteArray srcDir = destination ? run + "/src" : onFat;
        const QByteArray dest = destination ? onFat : run + "/dest";
        const Fixture f = MakeSources(srcDir, run, 4, 3 * MiB, 50);
        QVERIFY(!f.sources.isEmpty());
        const qint64 fusePid = volume->fuseProcess();
        QVERIFY(fusePid > 0);

        bool pulled = false;
        RunOptions o;
        o.timeoutMs = kLossTimeoutMs;
        const qint64 at = f.sources[0].state.size + f.sources[1].state.size / 2;
        o.killWhen = [&](qint64 pid) {
            if (!pulled && CopiedBytes(pid, f.sources) >= at)
                pulled = ::kill(static_cast<pid_t>(fusePid), SIGKILL) == 0;
            return false;
        };
        const RunResult r = Copy(f, dest, o);
        QVERIFY2(pulled, qPrintable(r.describe()));
        QVERIFY2(!r.timedOut && !r.killed, qPrintable(r.describe()));
        QCOMPARE(r.exitCode, 1);
        const QStringList messages = Messages(r.err);
        const QString folder = QFile::decodeName(destination ? dest : srcDir);
        QCOMPARE(messages,
                 QStringList{(destination ? QStringLiteral("Не удалось продолжить копирование в "
                                                           "каталог «")
                                          : QStringLiteral("Не удалось продолжить копирование из "
                                                           "каталога «")) +
                             folder + QStringLiteral("»: нет связи с устройством")});
        QCOMPARE(EnglishIn(messages), QString());

        // Repaired as a stick is when it comes back (its FUSE process died with part of the
        // last file's cluster chain in memory) and remounted, the volume shows what the copy
        // had completed before the end.
        QCOMPARE(volume->unmount(), QString());
        QCOMPARE(RepairFat(run + "/fat.img"), QString());
        volume = Mount::FatImage(run + "/fat.img", run + "/fat", &error);
        QVERIFY2(volume, qPrintable(error));
        // No file under its name is partial: the one being written waits under a hidden name
        // in the staging folder, which the dead run could not remove.
        CheckOptions onFatDest;
        onFatDest.tolerateHidden = destination;
        onFatDest.foldCase = destination;
        const CheckReport report = CheckInvariants(f.sources, {}, dest, onFatDest);
        QVERIFY2(report.violation.isEmpty(), qPrintable(report.violation));
        QVERIFY2(report.complete.contains(FileName(f.sources[0].path)),
                 qPrintable(report.complete.join(", ")));
        if (!report.leftovers.isEmpty()) {
            // The next copy clears what the dead run left and completes the rest.
            Snapshot remounted = TakeSnapshot(dest);
            for (const QByteArray &leftover : report.leftovers)
                remounted.remove(leftover);
            const RunResult next = Copy(f, dest, {});
            QVERIFY2(next.exitCode == 0, qPrintable(next.describe()));
            CheckOptions strict;
            strict.foldCase = true;
            const CheckReport after = CheckInvariants(f.sources, remounted, dest, strict);
            QVERIFY2(after.violation.isEmpty(), qPrintable(after.violation));
            QCOMPARE(report.complete.size() + after.complete.size(), f.sources.size());
        }
        qInfo("%s volume lost in the second of 4 files: exit 1 after %lld ms, one message, "
              "%lld complete and %lld hidden leftovers after a remount",
              destination ? "the destination's" : "the sources'", r.elapsedMs,
              qint64(report.complete.size()), qint64(report.leftovers.size()));
    }
};

QTEST_GUILESS_MAIN(TestMidCopy)
#include "tst_midcopy.moc"
