// A FAT volume, as on USB sticks and SD cards: an image made with mkfs.vfat and mounted through
// FUSE. Names FAT refuses or folds together, a file the volume cannot hold, and the directory
// order that car stereos play in.
#include "tests/reliability/Harness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace rel;

namespace {
constexpr qint64 KiB = 1024, MiB = 1024 * 1024;
}

class TestFat : public QObject, CaseFolder {
    Q_OBJECT
    // A fresh FAT volume and a fresh source folder for one case.
    std::unique_ptr<Mount> freshVolume(qint64 size, QByteArray *src)
    {
        const QByteArray run = NextRun();
        *src = run + "/src";
        QDir().mkpath(QFile::decodeName(*src));
        QString error;
        auto fat = Mount::Fat(run + "/fat.img", run + "/fat", size, &error);
        if (!fat)
            qWarning("%s", qPrintable(error));
        return fat;
    }

private slots:
    void initTestCase() { OpenCaseFolder(); }

    void init()
    {
        const QString why = CannotMountFat();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }

    // After copying a 30-entry playlist into an empty FAT folder, the folder lists its files in
    // the playlist's order, which is neither the alphabetical order nor the sources' own.
    void directoryOrderIsPlaylistOrder()
    {
        QByteArray src;
        auto fat = freshVolume(32 * MiB, &src);
        QVERIFY(fat);
        const QList<QByteArray> words = {"intro",
                                         "Zebra",
                                         "alpha",
                                         "Mix",
                                         "b",
                                         "LONG NAME WITH "
                                         "SPACES AND MORE",
                                         "x.y.z",
                                         "0001",
                                         "tail",
                                         "Q"};
        QList<QByteArray> names, lines;
        for (int i = 0; i < 30; ++i) {
            // Short 8.3 names and long names mixed, so both directory-entry forms appear.
            const int k = (i * 17) % 30;
            names << words[k % words.size()] + QByteArray::number(k) +
                         (k % 3 == 0 ? ".MP3" : ".mp3");
        }
        for (qsizetype i = names.size() - 1; i >= 0; --i) // created in reverse order
            QCOMPARE(WriteRandomFile(src + '/' + names[i], 300 + i, (10 + i) * KiB), QString());
        for (const QByteArray &n : std::as_const(names))
            lines << src + '/' + n;
        const QByteArray playlist = src + "/../list.m3u";
        QVERIFY(WriteFile(playlist, ExtendedM3u(lines)));
        const QByteArray dest = fat->path() + "/music";
        QVERIFY(QDir().mkpath(QFile::decodeName(dest)));

        const RunResult r =
            RunCli({QStringLiteral("copy"), QFile::decodeName(playlist), QFile::decodeName(dest)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QList<Source> fixture;
        for (const QByteArray &l : std::as_const(lines))
            fixture << MakeSource(l);
        const CheckReport report = CheckInvariants(fixture, {}, dest);
        QVERIFY2(report.violation.isEmpty(), qPrintable(report.violation));
        QCOMPARE(report.complete.size(), 30);
        QList<QByteArray> order = DirectoryOrder(dest);
        QCOMPARE(order.removeAll(".listhauler"), 1); // hidden: players pass it by
        QCOMPARE(order, names);
    }

    void names_data()
    {
        QTest::addColumn<QList<QByteArray>>("sources");  // relative to the source folder
        QTest::addColumn<QList<QByteArray>>("existing"); // already on the volume, old content
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<QByteArray>>("expected"); // per source: its name there, or ""
        QTest::addColumn<int>("exitCode");

        using L = QList<QByteArray>;
        const QStringList yes{QStringLiteral("--yes")};
        QTest::newRow("characters FAT refuses")
            << L{"a:b.mp3",   "q?.mp3",  "x*y.mp3",         "say \"hi\".mp3",
                 "<tag>.mp3", "p|q.mp3", "back\\slash.mp3", "plain.mp3"}
            << L{} << yes << L{"a_b.mp3",   "q_.mp3",  "x_y.mp3",        "say _hi_.mp3",
                               "_tag_.mp3", "p_q.mp3", "back_slash.mp3", "plain.mp3"}
            << 0;
        // The replacement name is taken: that is a clash like any other, never a silent replace.
        QTest::newRow("replacement name already there")
            << L{"a:b.mp3", "plain.mp3"} << L{"a_b.mp3"} << yes << L{"", "plain.mp3"} << 1;
        // FAT folds case: SONG.MP3 is the same name as song.mp3.
        QTest::newRow("same name in another case") << L{"song.mp3", "other.mp3"} << L{"SONG.MP3"}
                                                   << QStringList{} << L{"", "other.mp3"} << 1;
        QTest::newRow("same name in another case, replace all")
            << L{"song.mp3"} << L{"SONG.MP3"} << QStringList{QStringLiteral("--replace=all")}
            << L{"song.mp3"} << 0;
        // Two sources that FAT alone takes for one name: each keeps its own file.
        QTest::newRow("two sources whose names differ only in case")
            << L{"one/Song.mp3", "two/song.mp3"} << L{} << QStringList{}
            << L{"Song.mp3", "song (2).mp3"} << 0;
        // This FUSE driver writes only ASCII names; whatever the engine decides, a refused
        // name is reported and leaves nothing behind.
        QTest::newRow("name the driver refuses")
            << L{"\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f.mp3", "plain.mp3"} << L{} << yes
            << L{"", "plain.mp3"} << 1;
    }

    void names()
    {
        QFETCH(QList<QByteArray>, sources);
        QFETCH(QList<QByteArray>, existing);
        QFETCH(QStringList, options);
        QFETCH(QList<QByteArray>, expected);
        QFETCH(int, exitCode);
        QByteArray src;
        auto fat = freshVolume(16 * MiB, &src);
        QVERIFY(fat);
        const QByteArray dest = fat->path();
        QList<QByteArray> lines;
        QList<Source> fixture;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const QByteArray path = src + '/' + sources[i];
            QVERIFY(QDir().mkpath(QFileInfo(QFile::decodeName(path)).path()));
            QCOMPARE(WriteRandomFile(path, 400 + i, 50 * KiB), QString());
            lines << path;
            // FAT folds case, so a replaced file may keep the old name's case.
            QList<QByteArray> names{expected[i].isEmpty() ? FileName(path) : expected[i]};
            for (const QByteArray &e : std::as_const(existing))
                if (e.toLower() == names.first().toLower())
                    names << e;
            fixture << MakeSource(path, names);
        }
        for (qsizetype i = 0; i < existing.size(); ++i)
            QCOMPARE(WriteRandomFile(dest + '/' + existing[i], 500 + i, 20 * KiB), QString());
        const QByteArray playlist = src + "/list.m3u";
        QVERIFY(WriteFile(playlist, ExtendedM3u(lines)));
        const Snapshot before = TakeSnapshot(dest);

        const RunResult r =
            RunCli(QStringList{QStringLiteral("copy")} << options << QFile::decodeName(playlist)
                                                       << QFile::decodeName(dest));
        QVERIFY2(!r.timedOut && !r.killed, qPrintable(r.describe()));
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.describe()));
        CheckOptions folding;
        folding.foldCase = true;
        const CheckReport report = CheckInvariants(fixture, before, dest, folding);
        QVERIFY2(report.violation.isEmpty(), qPrintable(report.violation));
        for (qsizetype i = 0; i < sources.size(); ++i) {
            if (expected[i].isEmpty()) {
                for (const QByteArray &n : fixture[i].destNames)
                    QVERIFY2(!report.complete.contains(n),
                             qPrintable(QStringLiteral("copied although it clashes: ") +
                                        QFile::decodeName(n)));
                // Named by the source, or by the name it would have taken there.
                QVERIFY2(r.err.contains(FileName(sources[i])) ||
                             std::any_of(existing.cbegin(), existing.cend(),
                                         [&](const QByteArray &e) { return r.err.contains(e); }),
                         qPrintable(QStringLiteral("not named as not copied: ") +
                                    QFile::decodeName(sources[i]) + QStringLiteral("; ") +
                                    QString::fromUtf8(r.err)));
                continue;
            }
            QVERIFY2(std::any_of(
                         report.complete.cbegin(), report.complete.cend(),
                         [&](const QByteArray &n) { return n.toLower() == expected[i].toLower(); }),
                     qPrintable(QStringLiteral("no complete copy named ") +
                                QFile::decodeName(expected[i])));
        }
    }

    // Files the volume cannot hold: one larger than its free space, which fails in the middle
    // and must not stay behind, and one over FAT's 4 GiB limit, which must not even start.
    void tooLarge_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QByteArray>("copied");
        QTest::addColumn<bool>("sparse");
        QTest::addColumn<bool>("replaceOld"); // an old big2.mp3 is there, to be replaced
        using S = QList<qint64>;
        QTest::newRow("larger than the free space")
            << S{1 * MiB, 20 * MiB, 1 * MiB} << QByteArray("101") << false << false;
        // The old file stays whole: it goes only once the new one is complete.
        QTest::newRow("replacement larger than the free space")
            << S{1 * MiB, 20 * MiB, 1 * MiB} << QByteArray("101") << false << true;
        QTest::newRow("over 4 GiB")
            << S{1 * MiB, 4 * 1024 * MiB + 1, 1 * MiB} << QByteArray("101") << true << false;
    }

    void tooLarge()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QByteArray, copied);
        QFETCH(bool, sparse);
        QFETCH(bool, replaceOld);
        QByteArray src;
        auto fat = freshVolume(8 * MiB, &src);
        QVERIFY(fat);
        QList<QByteArray> lines;
        QList<Source> fixture;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            const QByteArray path = src + "/big" + QByteArray::number(i + 1) + ".mp3";
            if (sparse && sizes[i] > 100 * MiB) {
                QFile f(QFile::decodeName(path));
                QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(sizes[i]));
            } else {
                QCOMPARE(WriteRandomFile(path, 600 + i, sizes[i]), QString());
            }
            lines << path;
            fixture << MakeSource(path);
        }
        const QByteArray playlist = src + "/list.m3u";
        QVERIFY(WriteFile(playlist, ExtendedM3u(lines)));
        const QByteArray dest = fat->path();
        if (replaceOld) {
            QCOMPARE(WriteRandomFile(dest + "/big2.mp3", 700, 2 * MiB), QString());
            QCOMPARE(SetModificationTime(dest + "/big2.mp3", 1000000000), QString());
        }
        const Snapshot before = TakeSnapshot(dest);
        const RunResult r = RunCli({QStringLiteral("copy"), QStringLiteral("--yes"),
                                    QStringLiteral("--replace=all"), QFile::decodeName(playlist),
                                    QFile::decodeName(dest)});
        QVERIFY2(!r.timedOut && !r.killed, qPrintable(r.describe()));
        QVERIFY2(r.exitCode == 1, qPrintable(r.describe()));
        const CheckReport report = CheckInvariants(fixture, before, dest);
        QVERIFY2(report.violation.isEmpty(), qPrintable(report.violation));
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            const QByteArray name = FileName(lines[i]);
            QCOMPARE(report.complete.contains(name), copied[i] == '1');
            if (copied[i] == '0')
                QVERIFY2(r.err.contains(name), r.err.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestFat)
#include "tst_fat.moc"
