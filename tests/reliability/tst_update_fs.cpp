// The update on the file systems of sticks: after an update the folder's order on the device is
// the list's order (players that play in directory order), on FAT (fusefat) and exFAT
// (exfat-fuse on a loop device, read after a remount, since exfat-fuse lists a folder in its own
// memory order until then); and an update killed in its rename or removal phase is finished by
// the next one, on the local disk and on FAT; a file the user put among the list's stays out of
// it on FAT.
#include "tests/reliability/Harness.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace rel;

namespace {

using ExFat = ExFatVolume;

QList<QByteArray> Visible(const QList<QByteArray> &names)
{
    QList<QByteArray> visible;
    for (const QByteArray &n : names)
        if (!n.startsWith('.'))
            visible.append(n);
    return visible;
}

} // namespace

class TestUpdateFs : public QObject, CaseFolder {
    Q_OBJECT
    // Songs s00… in a music folder, and a list of the given ones in the given order.
    QByteArray Songs(const QByteArray &dir, int count)
    {
        QDir().mkpath(QFile::decodeName(dir));
        for (int i = 0; i < count; ++i) {
            const QByteArray path =
                dir + "/s" + QByteArray::number(i).rightJustified(3, '0') + ".mp3";
            if (!QFile::exists(QFile::decodeName(path)))
                WriteRandomFile(path, 100 + i, 2000 + 97 * i);
        }
        return dir;
    }
    QByteArray List(const QByteArray &music, const QList<int> &order)
    {
        QList<QByteArray> lines;
        for (int i : order)
            lines << music + "/s" + QByteArray::number(i).rightJustified(3, '0') + ".mp3";
        const QByteArray list = d_ + "/list.m3u";
        WriteFile(list, ExtendedM3u(lines));
        return list;
    }
    static QList<QByteArray> Expected(const QList<int> &order)
    {
        const int width = qMax(2, int(QByteArray::number(order.size()).size()));
        QList<QByteArray> names;
        for (int k = 0; k < order.size(); ++k)
            names << QByteArray::number(k + 1).rightJustified(width, '0') + " - s" +
                         QByteArray::number(order[k]).rightJustified(3, '0') + ".mp3";
        return names;
    }
    RunResult Update(const QByteArray &list, const QByteArray &dest, const RunOptions &o = {})
    {
        return RunCli({QStringLiteral("copy"), QStringLiteral("--update"), QStringLiteral("--yes"),
                       QStringLiteral("--number"), QFile::decodeName(list),
                       QFile::decodeName(dest)},
                      o);
    }
    // Every listed song once under its right name, as its source, and nothing else but the
    // record: no temporary name, no staging folder.
    QString Finished(const QByteArray &music, const QList<int> &order, const QByteArray &dest)
    {
        const Snapshot now = TakeSnapshot(dest);
        const QList<QByteArray> names = Expected(order);
        QStringList problems;
        for (int k = 0; k < order.size(); ++k) {
            const QByteArray src =
                music + "/s" + QByteArray::number(order[k]).rightJustified(3, '0') + ".mp3";
            if (!now.contains(names[k]) || now.value(names[k]).digest != StateOf(src).digest)
                problems << QStringLiteral("not right: ") + QString::fromLatin1(names[k]);
        }
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (!names.contains(it.key()) && it.key() != ".listhauler")
                problems << QStringLiteral("left over: ") + QString::fromLatin1(it.key());
        return problems.join(QStringLiteral("; "));
    }

private slots:
    void initTestCase() { OpenCaseFolder(); }

    void listOrderOnTheDevice_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::newRow("fat") << QStringLiteral("fat");
        QTest::newRow("exfat") << QStringLiteral("exfat");
    }

    void listOrderOnTheDevice()
    {
        QFETCH(QString, fs);
        const QByteArray run = NextRun("/order-");
        const QByteArray dest = run + "/stick";
        std::unique_ptr<Mount> fat;
        ExFat exfat;
        QString error;
        QVERIFY(QDir().mkpath(QFile::decodeName(run)));
        if (fs == QLatin1String("fat")) {
            if (const QString why = CannotMountFat(); !why.isEmpty())
                QSKIP(qPrintable(why));
            fat = Mount::Fat(run + "/fat.img", dest, 32 << 20, &error);
            QVERIFY2(fat, qPrintable(error));
        } else {
            if (::geteuid() != 0 ||
                QStandardPaths::findExecutable(QStringLiteral("mount.exfat-fuse")).isEmpty())
                QSKIP("exFAT needs root (a loop device) and exfat-fuse");
            QDir().mkpath(QFile::decodeName(run));
            error = exfat.Make(run + "/exfat.img", dest);
            if (!error.isEmpty())
                QSKIP(qPrintable(QStringLiteral("cannot make an exFAT volume: ") + error));
        }
        const QByteArray music = Songs(run + "/music", 8);
        QVERIFY2(Update(List(music, {0, 1, 2, 3, 4}), dest).exitCode == 0, "first copy");
        // A new song at the top, one removed, two swapped: every number changes.
        const QList<int> order{7, 0, 2, 1, 4, 6};
        const RunResult r = Update(List(music, order), dest);
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(Finished(music, order, dest), QString());
        if (fs == QLatin1String("exfat")) {
            exfat.Unmount();
            QCOMPARE(exfat.Mount(), QString());
        } else {
            QCOMPARE(fat->unmount(), QString());
            fat = Mount::FatImage(run + "/fat.img", dest, &error);
            QVERIFY2(fat, qPrintable(error));
        }
        QCOMPARE(Visible(DirectoryOrder(dest)), Expected(order));
        // Once more: nothing to do, nothing changed.
        const Snapshot before = TakeSnapshot(dest);
        const RunResult again = Update(List(music, order), dest);
        QVERIFY2(again.exitCode == 0, qPrintable(again.describe()));
        QVERIFY2(again.out.contains("скопировать 0 (0 байт), переименовать 0"),
                 again.out.constData());
        const Snapshot after = TakeSnapshot(dest);
        QCOMPARE(after.keys(), before.keys());
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            QVERIFY2(it->digest == before.value(it.key()).digest, it.key().constData());
    }

    void killedInRenamesOrRemovals_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("phase");
        for (const char *fs : {"local", "fat"})
            for (const char *phase : {"staging", "placing", "removing"})
                QTest::newRow(qPrintable(
                    QStringLiteral("%1, %2").arg(QLatin1String(fs), QLatin1String(phase))))
                    << QString::fromLatin1(fs) << QString::fromLatin1(phase);
    }

    // SIGKILL inside a phase, seen from the folder: files waiting in the staging folder, the
    // first of them back under its new name, the first removal done.
    void killedInRenamesOrRemovals()
    {
        QFETCH(QString, fs);
        QFETCH(QString, phase);
        const bool onFat = fs == QLatin1String("fat");
        const int count = onFat ? 60 : 600;
        const QByteArray run = NextRun("/kill-");
        QByteArray dest = run + "/stick";
        std::unique_ptr<Mount> fat;
        QString error;
        QVERIFY(QDir().mkpath(QFile::decodeName(run)));
        if (onFat) {
            if (const QString why = CannotMountFat(); !why.isEmpty())
                QSKIP(qPrintable(why));
            fat = Mount::Fat(run + "/fat.img", dest, 48 << 20, &error);
            QVERIFY2(fat, qPrintable(error));
        } else {
            QVERIFY(QDir().mkpath(QFile::decodeName(dest)));
        }
        const QByteArray music = Songs(run + "/music", count + 1);
        QList<int> first, order;
        for (int i = 0; i < count; ++i)
            first << i;
        // Inserted at the top: every file is renamed. Removing: the second half leaves.
        if (phase == QLatin1String("removing"))
            order = first.mid(0, count / 2);
        else
            order = QList<int>{count} + first;

        int kills = 0;
        for (int attempt = 0; attempt < 8 && kills == 0; ++attempt) {
            QDir stick(QFile::decodeName(dest));
            for (const QString &n :
                 stick.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                QDir(stick.filePath(n)).removeRecursively(), stick.remove(n);
            QVERIFY2(Update(List(music, first), dest).exitCode == 0, "first copy");
            const QByteArray moving = dest + "/.listhauler-moving";
            const QByteArray firstNew = Expected(order).at(order.size() > 1 ? 1 : 0);
            const QByteArray lastGone = Expected(first).at(count / 2); // the first to go
            RunOptions o;
            o.killWhen = [&](qint64) {
                if (phase == QLatin1String("staging"))
                    return QDir(QFile::decodeName(moving)).entryList(QDir::Files).size() > 2;
                if (phase == QLatin1String("placing"))
                    return QFile::exists(QFile::decodeName(dest + '/' + firstNew));
                return !QFile::exists(QFile::decodeName(dest + '/' + lastGone));
            };
            const RunResult killed = Update(List(music, order), dest, o);
            if (killed.killed)
                ++kills;
            // Whether or not the kill came in time, the next update finishes the job.
            const RunResult next = Update(List(music, order), dest);
            QVERIFY2(next.exitCode == 0, qPrintable(next.describe()));
            QCOMPARE(Finished(music, order, dest), QString());
            QVERIFY(!QFile::exists(QFile::decodeName(moving)));
        }
        if (kills == 0)
            QSKIP("the update always finished before the kill point: nothing was interrupted");
    }

    void userFileAmongTheList_data()
    {
        QTest::addColumn<QString>("kill");
        QTest::newRow("update") << QString();
        QTest::newRow("killed in staging") << QStringLiteral("staging");
        QTest::newRow("killed with the gaps filled") << QStringLiteral("placeholders");
    }

    // A file the user put on a FAT stick after a copy, and a list that grew (one entry in the
    // middle, two at the end): after the update the list's files stand together in list order
    // with the playlist after them, the user's file before or after them and untouched, and no
    // placeholder is left; also when the update was killed and the next one finished it.
    void userFileAmongTheList()
    {
        QFETCH(QString, kill);
        if (const QString why = CannotMountFat(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const int count = 40;
        QList<int> first, grown;
        for (int i = 0; i < count; ++i)
            first << i;
        grown = first;
        grown.insert(count / 2, count);
        grown << count + 1 << count + 2;
        int kills = 0;
        for (int attempt = 0; attempt < (kill.isEmpty() ? 1 : 8) && (kill.isEmpty() || kills == 0);
             ++attempt) {
            const QByteArray run = NextRun("/user-");
            const QByteArray dest = run + "/stick", image = run + "/fat.img";
            QVERIFY(QDir().mkpath(QFile::decodeName(run)));
            QString error;
            std::unique_ptr<Mount> fat = Mount::Fat(image, dest, 32 << 20, &error);
            QVERIFY2(fat, qPrintable(error));
            // Names of many lengths, so that entries take from two to four directory slots and
            // a later, shorter name would fit a gap that an earlier one does not.
            const QByteArray music = run + "/music";
            QVERIFY(QDir().mkpath(QFile::decodeName(music)));
            QList<QByteArray> songs;
            for (int i = 0; i < count + 3; ++i) {
                songs << music + "/t" + QByteArray::number(i) + QByteArray((i * 7) % 23, 'x') +
                             ".mp3";
                QCOMPARE(WriteRandomFile(songs.last(), 900 + i, 1000 + 37 * i), QString());
            }
            const auto list = [&](const QList<int> &order) {
                QList<QByteArray> lines;
                for (int i : order)
                    lines << songs[i];
                const QByteArray path = run + "/list.m3u";
                WriteFile(path, ExtendedM3u(lines));
                return path;
            };
            const auto update = [&](const QList<int> &order, const RunOptions &o = {}) {
                return RunCli({QStringLiteral("copy"), QStringLiteral("--update"),
                               QStringLiteral("--yes"), QStringLiteral("--number"),
                               QStringLiteral("--playlist"), QFile::decodeName(list(order)),
                               QFile::decodeName(dest)},
                              o);
            };
            const RunResult copied = update(first);
            QVERIFY2(copied.exitCode == 0, qPrintable(copied.describe()));
            const QByteArray podcast = dest + "/podcast.mp3";
            QCOMPARE(WriteRandomFile(podcast, 77, 30000), QString());
            QCOMPARE(SetModificationTime(podcast, 1500000000), QString());
            const FileState podcastBefore = StateOf(podcast);

            if (!kill.isEmpty()) {
                RunOptions o;
                o.killWhen = [&](qint64) {
                    if (kill == QLatin1String("staging"))
                        return QDir(QFile::decodeName(dest + "/.listhauler-moving"))
                                   .entryList(QDir::Files)
                                   .size() > 2;
                    return !QDir(QFile::decodeName(dest))
                                .entryList({QStringLiteral("~*")}, QDir::Files)
                                .isEmpty();
                };
                kills += update(grown, o).killed ? 1 : 0;
            }
            const RunResult r = update(grown);
            QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
            QCOMPARE(fat->unmount(), QString());
            fat = Mount::FatImage(image, dest, &error);
            QVERIFY2(fat, qPrintable(error));

            const QList<QByteArray> all = DirectoryOrder(dest);
            QList<QByteArray> order = Visible(all), expected;
            for (int k = 0; k < grown.size(); ++k)
                expected << QByteArray::number(k + 1).rightJustified(2, '0') + " - " +
                                FileName(songs[grown[k]]);
            expected << "list.m3u8";
            const qsizetype at = order.indexOf("podcast.mp3");
            QVERIFY2(at == 0 || at == order.size() - 1, order.join(' ').constData());
            order.removeAt(at);
            QCOMPARE(order, expected);
            // Nothing else: no placeholder, no temporary file, no staging folder.
            for (const QByteArray &name : all)
                QVERIFY2(name == ".listhauler" || (!name.startsWith('.') && !name.startsWith('~')),
                         name.constData());
            QCOMPARE(all.size(), expected.size() + 2);
            const FileState podcastAfter = StateOf(podcast);
            QCOMPARE(podcastAfter.digest, podcastBefore.digest);
            QCOMPARE(QFileInfo(QFile::decodeName(podcast)).lastModified().toSecsSinceEpoch(),
                     qint64(1500000000));
            for (int k = 0; k < grown.size(); ++k)
                QVERIFY2(StateOf(dest + '/' + expected[k]).digest ==
                             StateOf(songs[grown[k]]).digest,
                         expected[k].constData());
        }
        if (!kill.isEmpty() && kills == 0)
            QSKIP("the update always finished before the kill point: nothing was interrupted");
    }

    // exFAT: A, B, C copied numbered, a file of the user's put beside them, the list changed to
    // N, C, A, B. After a remount (exfat-fuse lists its memory's order until then) the list's
    // files stand together in list order with the playlist after them; the user's file is
    // before or after them, never among them.
    void userFileOnExFat()
    {
        const QByteArray run = NextRun("/exfat-user-");
        const QByteArray dest = run + "/stick";
        QVERIFY(QDir().mkpath(QFile::decodeName(run)));
        if (const QString why = ExFatVolume::Cannot(); !why.isEmpty())
            QSKIP(qPrintable(why));
        ExFat exfat;
        if (const QString error = exfat.Make(run + "/exfat.img", dest); !error.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot make an exFAT volume: ") + error));
        const QByteArray music = run + "/music";
        QVERIFY(QDir().mkpath(QFile::decodeName(music)));
        for (const char *name : {"A", "B", "C", "N"})
            QCOMPARE(WriteRandomFile(music + '/' + name + ".mp3", name[0], 5000 + name[0]),
                     QString());
        const auto update = [&](const QList<QByteArray> &order) {
            QList<QByteArray> lines;
            for (const QByteArray &n : order)
                lines << music + '/' + n + ".mp3";
            WriteFile(run + "/mini.m3u", ExtendedM3u(lines));
            return RunCli({QStringLiteral("copy"), QStringLiteral("--update"),
                           QStringLiteral("--yes"), QStringLiteral("--number"),
                           QStringLiteral("--playlist"), QFile::decodeName(run + "/mini.m3u"),
                           QFile::decodeName(dest)});
        };
        RunResult r = update({"A", "B", "C"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(WriteRandomFile(dest + "/z-foreign.txt", 99, 3000), QString());
        const FileState foreign = StateOf(dest + "/z-foreign.txt");
        r = update({"N", "C", "A", "B"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        exfat.Unmount();
        QCOMPARE(exfat.Mount(), QString());
        QList<QByteArray> order = Visible(DirectoryOrder(dest));
        const qsizetype at = order.indexOf("z-foreign.txt");
        QVERIFY2(at == 0 || at == order.size() - 1, order.join(" | ").constData());
        order.removeAt(at);
        QCOMPARE(order, QList<QByteArray>(
                            {"01 - N.mp3", "02 - C.mp3", "03 - A.mp3", "04 - B.mp3", "mini.m3u8"}));
        QCOMPARE(StateOf(dest + "/z-foreign.txt").digest, foreign.digest);
    }

    void changedInsertedAndSwapped_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::newRow("fat") << QStringLiteral("fat");
        QTest::newRow("exfat") << QStringLiteral("exfat");
    }

    // In one update a changed file copied again under its old name, a new file at the top and
    // two swapped: the order on the device is the list's, with the playlist after it. On FAT it
    // is read from the unmounted image by mtools, on exFAT after a remount.
    void changedInsertedAndSwapped()
    {
        QFETCH(QString, fs);
        const QByteArray run = NextRun("/changed-");
        const QByteArray dest = run + "/stick", image = run + "/stick.img";
        QVERIFY(QDir().mkpath(QFile::decodeName(run)));
        QString error;
        std::unique_ptr<Mount> fat;
        ExFat exfat;
        if (fs == QLatin1String("fat")) {
            if (const QString why = CannotMountFat(); !why.isEmpty())
                QSKIP(qPrintable(why));
            if (const QString why = CannotReadFat(); !why.isEmpty())
                QSKIP(qPrintable(why));
            fat = Mount::Fat(image, dest, 32 << 20, &error);
            QVERIFY2(fat, qPrintable(error));
        } else {
            if (const QString why = ExFatVolume::Cannot(); !why.isEmpty())
                QSKIP(qPrintable(why));
            if (const QString e = exfat.Make(image, dest); !e.isEmpty())
                QSKIP(qPrintable(QStringLiteral("cannot make an exFAT volume: ") + e));
        }
        // Names of many lengths, so that entries take from two to five directory slots.
        const QByteArray music = run + "/music";
        QVERIFY(QDir().mkpath(QFile::decodeName(music)));
        QList<QByteArray> songs;
        for (int i = 0; i < 21; ++i) {
            songs << music + "/t" + QByteArray::number(i) + QByteArray((i * 11) % 37, 'y') + ".mp3";
            QCOMPARE(WriteRandomFile(songs.last(), 300 + i, 2000 + 53 * i), QString());
        }
        const auto update = [&](const QList<int> &order) {
            QList<QByteArray> lines;
            for (int i : order)
                lines << songs[i];
            WriteFile(run + "/list.m3u", ExtendedM3u(lines));
            return RunCli({QStringLiteral("copy"), QStringLiteral("--update"),
                           QStringLiteral("--yes"), QStringLiteral("--number"),
                           QStringLiteral("--playlist"), QFile::decodeName(run + "/list.m3u"),
                           QFile::decodeName(dest)});
        };
        QList<int> order;
        for (int i = 0; i < 20; ++i)
            order << i;
        RunResult r = update(order);
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        // The 17th changes (copied again under its old name, 17), the new one goes first and
        // two others swap: every other number changes.
        QCOMPARE(WriteRandomFile(songs[16], 999, 7000), QString());
        QCOMPARE(SetModificationTime(songs[16], 1600000000), QString());
        order.prepend(20);
        order.removeAt(order.indexOf(16));
        order.insert(16, 16);
        order.swapItemsAt(3, 9);
        r = update(order);
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QList<QByteArray> onDevice, expected;
        if (fat) {
            QCOMPARE(fat->unmount(), QString());
            const QList<FatEntry> entries = ReadFatRoot(image, &error);
            QVERIFY2(!entries.isEmpty(), qPrintable(error));
            for (const FatEntry &e : entries)
                if (!e.name.startsWith('.'))
                    onDevice << e.name;
        } else {
            exfat.Unmount();
            QCOMPARE(exfat.Mount(), QString());
            onDevice = Visible(DirectoryOrder(dest));
        }
        for (int k = 0; k < order.size(); ++k)
            expected << QByteArray::number(k + 1).rightJustified(2, '0') + " - " +
                            FileName(songs[order[k]]);
        expected << "list.m3u8";
        QCOMPARE(onDevice, expected);
        if (fat) {
            fat = Mount::FatImage(image, dest, &error);
            QVERIFY2(fat, qPrintable(error));
        }
        QCOMPARE(StateOf(dest + '/' + expected[16]).digest, StateOf(songs[16]).digest);
    }
};

QTEST_GUILESS_MAIN(TestUpdateFs)
#include "tst_update_fs.moc"
