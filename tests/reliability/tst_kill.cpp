// Killed in the middle: a copy of large files is ended with SIGKILL at random moments, and after
// every kill nothing the user had may be lost or damaged. On a file system with O_TMPFILE no
// file may appear under its name before it is complete; on FAT the one file being written may
// stay partial under its name, and the next run must see it as a clash, not as identical.
// A hidden temporary name that a kill left (it cannot be removed at kill time) must be gone
// after the next run.
#include "tests/reliability/Harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

using namespace rel;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr int kKillPoints = 20;   // on a local disk file system, with O_TMPFILE
constexpr int kFatKillPoints = 8; // on FAT through FUSE: new files and replacements
constexpr int kTermPoints = 6;    // SIGTERM, which the program turns into a cancel

quint64 CampaignSeed()
{
    bool ok = false;
    const quint64 fixed = qEnvironmentVariable("LISTHAULER_KILL_SEED").toULongLong(&ok);
    return ok ? fixed : QRandomGenerator::system()->generate64();
}

using Fixture = Tracks;

Fixture MakeSources(const QByteArray &dir, int count, qint64 size, quint64 seed)
{
    return MakeTracks(dir, dir + "/list.m3u", count, size, seed);
}

// Empties the destination and puts back old, smaller versions of the files whose index
// `hasOld` accepts, so that a run both creates new files and replaces old ones.
template <typename Pred>
QString ResetDestination(const Fixture &f, const QByteArray &dest, Pred hasOld)
{
    QDir(QFile::decodeName(dest)).removeRecursively();
    if (!QDir().mkpath(QFile::decodeName(dest)))
        return QStringLiteral("cannot create the destination");
    for (int i = 0; i < f.sources.size(); ++i) {
        if (!hasOld(i))
            continue;
        const QByteArray old = dest + '/' + f.sources[i].destNames.first();
        const QString e = WriteRandomFile(old, 900 + i, 1 * MiB);
        if (!e.isEmpty())
            return e;
        SetModificationTime(old, 1000000000);
    }
    return {};
}

RunResult Copy(const Fixture &f, const QByteArray &dest, int killAfterMs,
               const QStringList &options, int signal = SIGKILL)
{
    RunOptions o;
    o.killAfterMs = killAfterMs;
    o.killSignal = signal;
    return RunCli(QStringList{QStringLiteral("copy")} << options << QFile::decodeName(f.playlist)
                                                      << QFile::decodeName(dest),
                  o);
}

// After a finished run: every file a complete copy, nothing else in the folder.
QString AllComplete(const Fixture &f, const QByteArray &dest)
{
    Snapshot now = TakeSnapshot(dest);
    // The record of what was written is the one more entry that a finished copy leaves.
    if (!now.contains(".listhauler"))
        return QStringLiteral("no record of the copy");
    now.remove(".listhauler");
    if (now.size() != f.sources.size())
        return QStringLiteral("%1 entries instead of %2: ").arg(now.size()).arg(f.sources.size()) +
               QString::fromUtf8(now.keys().join(", "));
    for (const Source &s : f.sources)
        if (now.value(s.destNames.first()).digest != s.state.digest)
            return QStringLiteral("not a complete copy: ") + QFile::decodeName(s.destNames.first());
    return {};
}

} // namespace

class TestKill : public QObject, CaseFolder {
    Q_OBJECT
    QRandomGenerator64 random_;

    // The typical length of an uninterrupted run from the reset state, so that the kills
    // fall inside runs rather than after them.
    template <typename Reset>
    qint64 Calibrate(const Fixture &f, const QByteArray &dest, const QStringList &options,
                     Reset reset)
    {
        QList<qint64> times;
        for (int i = 0; i < 3; ++i) {
            if (!reset().isEmpty())
                return -1;
            const RunResult r = Copy(f, dest, -1, options);
            if (r.exitCode != 0 || !AllComplete(f, dest).isEmpty()) {
                qWarning("calibration run: %s", qPrintable(r.describe()));
                return -1;
            }
            times << r.elapsedMs;
        }
        std::sort(times.begin(), times.end());
        return qMax<qint64>(times[1], 20);
    }

    qint64 startupMs_ = 0;

    // A moment in a run of about `duration` ms. Most fall after the start-up that every run
    // spends before it copies anything, where the interesting kills are; a few fall before.
    int KillMoment(qint64 duration)
    {
        const qint64 from = random_.bounded(4) == 0 ? 0 : qMin(startupMs_, duration / 2);
        return static_cast<int>(from + static_cast<qint64>(random_.bounded(static_cast<quint64>(
                                           qMax<qint64>(duration - from, 1)))));
    }

    // One run ended by `signal`: every other one when a random share of the files' bytes has
    // reached the destination, as the copy's own open files show (so surely in the middle of
    // writing, whatever the machine's speed or the other writers on the disk), the others at a
    // random moment (start-up, flushing and the end included).
    RunResult Interrupted(const Fixture &f, const QByteArray &dest, qint64 duration,
                          const QStringList &options, int signal, QString *when)
    {
        if (byBytes_ = !byBytes_; byBytes_) {
            qint64 total = 0;
            for (const Source &s : f.sources)
                total += s.state.size;
            const qint64 target = random_.bounded(static_cast<quint64>(total));
            RunOptions o;
            o.killSignal = signal;
            o.killWhen = [&f, target](qint64 pid) { return CopiedBytes(pid, f.sources) >= target; };
            *when = QStringLiteral("after %1 of %2 bytes").arg(target).arg(total);
            return RunCli(QStringList{QStringLiteral("copy")} << options
                                                              << QFile::decodeName(f.playlist)
                                                              << QFile::decodeName(dest),
                          o);
        }
        const int at = KillMoment(duration);
        *when = QStringLiteral("at %1 ms").arg(at);
        return Copy(f, dest, at, options, signal);
    }
    bool byBytes_ = false;

private slots:
    void initTestCase()
    {
        OpenCaseFolder();
        const quint64 seed = CampaignSeed();
        random_.seed(seed);
        qInfo("kill moments drawn with LISTHAULER_KILL_SEED=%llu", seed);
        // How long a run takes before it writes anything: the same program on an empty list.
        const QByteArray empty = d_ + "/empty.m3u";
        QVERIFY(WriteFile(empty, "#EXTM3U\n"));
        QList<qint64> times;
        for (int i = 0; i < 3; ++i)
            times << RunCli(
                         {QStringLiteral("copy"), QFile::decodeName(empty), QFile::decodeName(d_)})
                         .elapsedMs;
        std::sort(times.begin(), times.end());
        startupMs_ = times[1];
    }

    // What a killed run leaves under a hidden temporary name is removed by the next run, and
    // only that: a live run's temporary file, other hidden files and folders stay.
    void staleTemporaryNamesAreCleared()
    {
        const Fixture f = MakeSources(d_ + "/stalesrc", 1, 64 * 1024, 30);
        QVERIFY(!f.sources.isEmpty());
        const QByteArray dest = d_ + "/staledest";
        QVERIFY(QDir().mkpath(QFile::decodeName(dest)));
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const QByteArray dead = QByteArray::number(gone.processId());
        QVERIFY(gone.waitForFinished());
        const QByteArray alive = QByteArray::number(QCoreApplication::applicationPid());
        const QByteArray stale = ".listhauler-" + dead + "-1.tmp";
        const QList<QByteArray> kept = {".listhauler-" + alive + "-1.tmp", ".listhauler-x-1.tmp",
                                        ".hidden", "notes.txt"};
        for (const QByteArray &name : kept + QList<QByteArray>{stale})
            QVERIFY(WriteFile(dest + '/' + name, "left " + name));
        QVERIFY(QDir().mkpath(QFile::decodeName(dest + "/.listhauler-" + dead + "-2.tmp")));
        const Snapshot before = TakeSnapshot(dest);

        const RunResult r = Copy(f, dest, -1, {});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        const Snapshot after = TakeSnapshot(dest);
        QVERIFY2(!after.contains(stale), "the dead run's temporary file is still there");
        for (const QByteArray &name : kept)
            QVERIFY2(after.value(name).digest == before.value(name).digest, name.constData());
        QVERIFY(after.contains(".listhauler-" + dead + "-2.tmp"));
        QCOMPARE(after.size(), before.size() + 1); // minus the stale file, plus the copy and its record
    }

    void killedOnLocalDisk()
    {
        const Fixture f = MakeSources(d_ + "/src", 4, 24 * MiB, 10);
        QVERIFY(!f.sources.isEmpty());
        const QByteArray dest = d_ + "/dest";
        const QStringList options{QStringLiteral("--yes"), QStringLiteral("--replace=all")};
        const auto reset = [&] {
            return ResetDestination(f, dest, [](int i) { return i % 2 == 0; });
        };
        qint64 duration = Calibrate(f, dest, options, reset);
        QVERIFY(duration > 0);
        CheckOptions afterKill;
        afterKill.tolerateHidden = true;

        int kills = 0, attempts = 0, leftovers = 0, whileWriting = 0;
        QList<int> completeAtKill(f.sources.size() + 1);
        while (kills < kKillPoints && attempts++ < 5 * kKillPoints) {
            QCOMPARE(reset(), QString());
            Snapshot before = TakeSnapshot(dest);
            QString at;
            RunResult r = Interrupted(f, dest, duration, options, SIGKILL, &at);
            QVERIFY2(!r.timedOut, qPrintable(r.describe()));
            CheckReport report = CheckInvariants(f.sources, before, dest, afterKill);
            QVERIFY2(report.violation.isEmpty(),
                     qPrintable(QStringLiteral("after a kill %1: ").arg(at) + report.violation));
            if (!r.killed) {
                QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
                // It finished first: runs are quicker now than when measured.
                duration = qMax<qint64>(r.elapsedMs, 20);
                continue; // not a kill point
            }
            ++kills;
            whileWriting += byBytes_;
            ++completeAtKill[report.complete.size()];
            leftovers += report.leftovers.size();

            // The next run finishes the job from whatever the kill left, and clears it: a
            // hidden temporary name the kill left (the record is written under one for a
            // moment, too) is to be cleared, not kept.
            before = TakeSnapshot(dest);
            for (const QByteArray &name : report.leftovers)
                before.remove(name);
            r = Copy(f, dest, -1, options);
            QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
            report = CheckInvariants(f.sources, before, dest);
            QVERIFY2(
                report.violation.isEmpty(),
                qPrintable(QStringLiteral("the run after a kill %1: ").arg(at) + report.violation));
            const QString complete = AllComplete(f, dest);
            QVERIFY2(complete.isEmpty(), qPrintable(complete));
        }
        QCOMPARE(kills, kKillPoints);
        QStringList spread;
        for (int n = 0; n < completeAtKill.size(); ++n)
            spread << QStringLiteral("%1 complete: %2").arg(n).arg(completeAtKill[n]);
        qInfo("%d kill points on the local disk, %d of them while data was being written (runs "
              "of about %lld ms; files complete at the kill: %s), %d hidden names left by kills "
              "and cleared by the next run, nothing lost",
              kills, whileWriting, duration, qPrintable(spread.join(QStringLiteral(", "))),
              leftovers);
    }

    // SIGTERM (a closed terminal, a polite kill) cancels: then, unlike after SIGKILL, nothing
    // may stay behind but complete files, on FAT as elsewhere.
    void terminated_data()
    {
        QTest::addColumn<bool>("fat");
        QTest::newRow("local disk") << false;
        QTest::newRow("FAT") << true;
    }

    void terminated()
    {
        QFETCH(bool, fat);
        const QByteArray run = d_ + (fat ? "/termfat" : "/termlocal");
        std::unique_ptr<Mount> volume;
        QByteArray dest = run + "/dest";
        if (fat) {
            const QString why = CannotMountFat();
            if (!why.isEmpty())
                QSKIP(qPrintable(why));
            QString error;
            volume = Mount::Fat(run + ".img", run + "/fat", 64 * MiB, &error);
            QVERIFY2(volume, qPrintable(error));
            dest = volume->path() + "/music";
        }
        const Fixture f = MakeSources(run + "/src", 4, (fat ? 3 : 8) * MiB, 40);
        QVERIFY(!f.sources.isEmpty());
        const QStringList options{QStringLiteral("--yes"), QStringLiteral("--replace=all")};
        int round = 0;
        const auto reset = [&] {
            return ResetDestination(f, dest, [&](int i) { return round % 2 == 1 && i % 2 == 0; });
        };
        qint64 duration = Calibrate(f, dest, options, reset);
        QVERIFY(duration > 0);
        CheckOptions strict;
        strict.foldCase = fat;

        int terms = 0, cancelled = 0, attempts = 0;
        while (terms < kTermPoints && attempts++ < 5 * kTermPoints) {
            ++round;
            QCOMPARE(reset(), QString());
            const Snapshot before = TakeSnapshot(dest);
            QString at;
            const RunResult r = Interrupted(f, dest, duration, options, SIGTERM, &at);
            QVERIFY2(!r.timedOut, qPrintable(r.describe()));
            const CheckReport report = CheckInvariants(f.sources, before, dest, strict);
            QVERIFY2(report.violation.isEmpty(),
                     qPrintable(QStringLiteral("after SIGTERM %1: ").arg(at) + report.violation));
            if (!r.signalSent) {
                QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
                duration = qMax<qint64>(r.elapsedMs, 20);
                continue;
            }
            ++terms;
            // Before the handler is in place the signal simply ends the process; after the
            // last block nothing is left to cancel and the run ends well.
            if (!r.killed && r.exitCode != 0) {
                QVERIFY2(r.exitCode == 3, qPrintable(r.describe()));
                QVERIFY2(r.err.contains("отменено"), qPrintable(r.describe()));
                ++cancelled;
            }
        }
        QCOMPARE(terms, kTermPoints);
        qInfo("%d SIGTERM points (%d cancelled a copy in progress), nothing left behind", terms,
              cancelled);
    }

    void killedOnFat()
    {
        const QString why = CannotMountFat();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        const Fixture f = MakeSources(d_ + "/fatsrc", 4, 3 * MiB, 20);
        QVERIFY(!f.sources.isEmpty());
        QString error;
        auto fat = Mount::Fat(d_ + "/fat.img", d_ + "/fat", 64 * MiB, &error);
        QVERIFY2(fat, qPrintable(error));
        const QByteArray dest = fat->path() + "/music";
        const QStringList replaceAll{QStringLiteral("--replace=all")};
        const auto empty = [&] { return ResetDestination(f, dest, [](int) { return false; }); };
        const auto withOld = [&] { return ResetDestination(f, dest, [](int) { return true; }); };

        qint64 duration = Calibrate(f, dest, replaceAll, empty);
        QVERIFY(duration > 0);
        // Complete copies are identical to their sources even with FAT's coarse timestamps:
        // a second run has nothing to ask.
        RunResult r = Copy(f, dest, -1, {});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));

        CheckOptions afterKill;
        afterKill.allowOnePartial = true;
        afterKill.tolerateHidden = true;
        afterKill.foldCase = true;
        int kills = 0, partials = 0, leftovers = 0, attempts = 0;
        while (kills < kFatKillPoints && attempts++ < 5 * kFatKillPoints) {
            // Even kill points write new files in place; odd ones replace old files.
            const bool replacing = kills % 2 == 1;
            QCOMPARE(replacing ? withOld() : empty(), QString());
            const Snapshot before = TakeSnapshot(dest);
            QString at;
            r = Interrupted(f, dest, duration, replaceAll, SIGKILL, &at);
            QVERIFY2(!r.timedOut, qPrintable(r.describe()));
            const CheckReport report = CheckInvariants(f.sources, before, dest, afterKill);
            QVERIFY2(report.violation.isEmpty(),
                     qPrintable(QStringLiteral("after a kill %1: ").arg(at) + report.violation));
            if (!r.killed) {
                QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
                // It finished first: runs are quicker now than when measured.
                duration = qMax<qint64>(r.elapsedMs, 20);
                continue;
            }
            ++kills;
            leftovers += report.leftovers.size();
            QVERIFY2(!replacing || report.partial.isEmpty(),
                     "a replaced file was written in place");
            if (!report.partial.isEmpty()) {
                ++partials;
                // The partial file is never taken for a complete one. The record written before
                // the copy began names it as the program's own unfinished file, so the next run
                // replaces it without a question and completes the others.
                const QByteArray name = report.partial.first();
                Snapshot partialState = TakeSnapshot(dest);
                for (const QByteArray &leftover : report.leftovers)
                    partialState.remove(leftover);
                r = Copy(f, dest, -1, {});
                QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
                QVERIFY2(r.out.contains(name), r.out.constData());
                const CheckReport next = CheckInvariants(f.sources, partialState, dest, afterKill);
                QVERIFY2(next.violation.isEmpty(), qPrintable(next.violation));
                QVERIFY(next.complete.contains(name));
            }
            // With consent to replace, the next run completes everything and clears what the
            // kill left.
            Snapshot killedState = TakeSnapshot(dest);
            for (const QByteArray &name : report.leftovers)
                killedState.remove(name); // to be cleared, not kept
            r = Copy(f, dest, -1, replaceAll);
            QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
            CheckOptions folding;
            folding.foldCase = true;
            const CheckReport done = CheckInvariants(f.sources, killedState, dest, folding);
            QVERIFY2(
                done.violation.isEmpty(),
                qPrintable(QStringLiteral("the run after a kill %1: ").arg(at) + done.violation));
            const QString complete = AllComplete(f, dest);
            QVERIFY2(complete.isEmpty(), qPrintable(complete));
            // Finishing an interrupted copy keeps the folder in playlist order.
            QList<QByteArray> order;
            for (const Source &s : f.sources)
                order << s.destNames.first();
            QList<QByteArray> listed = DirectoryOrder(dest);
            listed.removeAll(".listhauler"); // hidden: players pass it by
            QCOMPARE(listed, order);
        }
        QCOMPARE(kills, kFatKillPoints);
        qInfo("%d kill points on FAT (runs of about %lld ms): %d left a partial file that the "
              "next run replaced as its own, %d hidden names left and cleared by the next run, "
              "nothing lost",
              kills, duration, partials, leftovers);
    }
};

QTEST_GUILESS_MAIN(TestKill)
#include "tst_kill.moc"
