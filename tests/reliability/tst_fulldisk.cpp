// A full disk: a small tmpfs that the copy fills in the middle of a file, with and without a
// file of the same name that the copy was told to replace. The run must end with a clear error
// and a non-zero exit, every file that fitted must be complete, and an old file must be whole.
#include "core/ErrorText.h"
#include "tests/reliability/Harness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

using namespace rel;

namespace {
constexpr qint64 KiB = 1024, MiB = 1024 * 1024;

quint64 Inode(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// What a folder after an update must hold: each file a complete copy of a listed source, in
// the record with its size (no line of a write left unfinished), the playlist naming exactly
// those files in list order, and nothing else but the record. A text of what is wrong, or empty.
QString FolderIsRight(const QByteArray &dest, const QList<QByteArray> &sources)
{
    QStringList wrong;
    const Snapshot now = TakeSnapshot(dest);
    QByteArray record;
    QFile r(QFile::decodeName(dest + "/.listhauler"));
    if (!r.open(QIODevice::ReadOnly))
        return QStringLiteral("no record");
    record = r.readAll();
    QList<QByteArray> songs; // in list order
    for (const QByteArray &source : sources) {
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (it.key().endsWith(QByteArray(" - " + FileName(source)))) {
                if (it->digest != StateOf(source).digest)
                    wrong << QStringLiteral("not a complete copy: ") + QString::fromUtf8(it.key());
                else if (!record.contains(QByteArray("file\t" + it.key() + '\t' + QByteArray::number(it->size) + '\t')))
                    wrong << QStringLiteral("not in the record: ") + QString::fromUtf8(it.key());
                songs << it.key();
            }
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!songs.contains(it.key()) && it.key() != ".listhauler" && it.key() != "Дорога.m3u8")
            wrong << QStringLiteral("left over: ") + QString::fromUtf8(it.key());
    QList<QByteArray> listed;
    QFile p(QFile::decodeName(dest + "/Дорога.m3u8"));
    if (!songs.isEmpty() && !p.open(QIODevice::ReadOnly))
        wrong << QStringLiteral("no playlist");
    for (const QByteArray &line : p.readAll().split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            listed << line;
    if (listed != songs)
        wrong << QStringLiteral("the playlist lists ") + QString::fromUtf8(listed.join(", ")) +
                     QStringLiteral(" instead of ") + QString::fromUtf8(songs.join(", "));
    return wrong.join(QStringLiteral("; "));
}

} // namespace

class TestFullDisk : public QObject, CaseFolder {
    Q_OBJECT
private slots:
    void initTestCase() { OpenCaseFolder(); }

    void fullDisk_data()
    {
        QTest::addColumn<qint64>("diskSize");
        QTest::addColumn<QList<qint64>>("sources");  // sizes of s1.mp3, s2.mp3, ...
        QTest::addColumn<QList<qint64>>("existing"); // same names already there (0: none)
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("copied"); // per source: complete copy afterwards
        QTest::addColumn<QString>("reason");    // what standard error must say

        using S = QList<qint64>;
        const QStringList go{QStringLiteral("--yes")};
        const QStringList replace{QStringLiteral("--yes"), QStringLiteral("--replace=all")};
        const QString noSpace = SystemErrorText(ENOSPC);
        QTest::newRow("one file larger than the disk")
            << 4 * MiB << S{6 * MiB} << S{0} << go << QByteArray("0") << noSpace;
        QTest::newRow("third file fills the disk")
            << 4 * MiB << S{1500 * KiB, 1500 * KiB, 1500 * KiB} << S{0, 0, 0} << go
            << QByteArray("110") << noSpace;
        QTest::newRow("the rest fits after the failed one")
            << 4 * MiB << S{1 * MiB, 5 * MiB, 1 * MiB} << S{0, 0, 0} << go << QByteArray("101")
            << noSpace;
        QTest::newRow("replacement larger than the disk")
            << 4 * MiB << S{6 * MiB} << S{1 * MiB} << replace << QByteArray("0") << noSpace;
        // The new copy alone would fit, but not next to the old one it must not remove first.
        QTest::newRow("replacement fits only without the old file")
            << 4 * MiB << S{2500 * KiB} << S{2500 * KiB} << replace << QByteArray("0") << noSpace;
        QTest::newRow("replace among new files")
            << 4 * MiB << S{1 * MiB, 2500 * KiB, 1 * MiB} << S{0, 1 * MiB, 0} << replace
            << QByteArray("101") << noSpace;
        // Without --yes and without a terminal, too little space stops the run before it
        // writes anything.
        QTest::newRow("not enough space, no consent")
            << 4 * MiB << S{3 * MiB, 3 * MiB} << S{0, 0} << QStringList{} << QByteArray("00")
            << QStringLiteral("Недостаточно места");
    }

    void fullDisk()
    {
        QFETCH(qint64, diskSize);
        QFETCH(QList<qint64>, sources);
        QFETCH(QList<qint64>, existing);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, copied);
        QFETCH(QString, reason);
        const QString why = CannotMountTmpfs();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));

        const QByteArray run = NextRun();
        const QByteArray src = run + "/src";
        QVERIFY(QDir().mkpath(QFile::decodeName(src)));
        QString error;
        auto disk = Mount::Tmpfs(run + "/disk", diskSize, &error);
        QVERIFY2(disk, qPrintable(error));
        const QByteArray dest = disk->path();

        QList<QByteArray> lines;
        QList<Source> fixture;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const QByteArray name = "s" + QByteArray::number(i + 1) + ".mp3";
            QCOMPARE(WriteRandomFile(src + '/' + name, 100 + i, sources[i]), QString());
            if (existing[i] > 0) {
                // An older file: same size and time would make it identical, not a clash.
                QCOMPARE(WriteRandomFile(dest + '/' + name, 200 + i, existing[i]), QString());
                QCOMPARE(SetModificationTime(dest + '/' + name, 1000000000), QString());
            }
            lines << src + '/' + name;
            fixture << MakeSource(src + '/' + name);
        }
        const QByteArray playlist = run + "/list.m3u";
        QVERIFY(WriteFile(playlist, ExtendedM3u(lines)));
        const Snapshot before = TakeSnapshot(dest);

        const RunResult r =
            RunCli(QStringList{QStringLiteral("copy")} << options << QFile::decodeName(playlist)
                                                       << QFile::decodeName(dest));
        QVERIFY2(!r.timedOut && !r.killed, qPrintable(r.describe()));
        QVERIFY2(r.exitCode == 1, qPrintable(r.describe()));
        QVERIFY2(QString::fromUtf8(r.err).contains(reason), qPrintable(r.describe()));

        const CheckReport report = CheckInvariants(fixture, before, dest);
        QVERIFY2(report.violation.isEmpty(), qPrintable(report.violation));
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const QByteArray name = FileName(fixture[i].path);
            QVERIFY2(report.complete.contains(name) == (copied[i] == '1'),
                     qPrintable(QStringLiteral("%1: expected %2")
                                    .arg(QString::fromUtf8(name),
                                         copied[i] == '1' ? QStringLiteral("a complete copy")
                                                          : QStringLiteral("no new copy"))));
            if (copied[i] == '0' && reason != QStringLiteral("Недостаточно места"))
                QVERIFY2(r.err.contains(name),
                         qPrintable(QStringLiteral("the failed file is not named: ") +
                                    QString::fromUtf8(r.err)));
        }
        QVERIFY2(disk->unmount().isEmpty(), "unmount");
    }

    // An update that fills the disk: the room left after the list's files is stepped a page at
    // a time, so that the disk fills in the files, in the playlist and in the record. Whichever
    // it is, the folder's record names every complete copy and its playlist exactly the files
    // there; and the next update, of a shorter list, neither removes nor makes again a complete
    // copy of a file that is still listed.
    void updateFillsTheDisk_data()
    {
        QTest::addColumn<int>("freePages"); // free after the files, without any room kept
        for (int pages = -1; pages <= 4; ++pages)
            QTest::newRow(qPrintable(QStringLiteral("%1 pages free after the files").arg(pages)))
                << pages;
    }

    void updateFillsTheDisk()
    {
        QFETCH(int, freePages);
        if (const QString why = CannotMountTmpfs(); !why.isEmpty())
            QSKIP(qPrintable(why));
        constexpr qint64 page = 4 * KiB, diskPages = 64;
        const QByteArray run = NextRun();
        const QByteArray src = run + "/src";
        QVERIFY(QDir().mkpath(QFile::decodeName(src)));
        QString error;
        auto disk = Mount::Tmpfs(run + "/disk", diskPages * page, &error);
        QVERIFY2(disk, qPrintable(error));
        const QByteArray dest = disk->path();
        // Four files of 12 pages and a last one that leaves `freePages` (or is one too large).
        QList<qint64> sizes{12 * page, 12 * page, 12 * page, 12 * page};
        sizes << (diskPages - 48 - freePages) * page;
        QList<QByteArray> lines;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            lines << src + "/s" + QByteArray::number(i + 1) + ".mp3";
            QCOMPARE(WriteRandomFile(lines.last(), 500 + i, sizes[i]), QString());
        }
        const QByteArray playlist = run + "/Дорога.m3u";
        QVERIFY(WriteFile(playlist, ExtendedM3u(lines)));
        const QStringList update{QStringLiteral("copy"), QStringLiteral("--update"),
                                 QStringLiteral("--yes"), QStringLiteral("--number"),
                                 QStringLiteral("--playlist"), QFile::decodeName(playlist),
                                 QFile::decodeName(dest)};
        const RunResult first = RunCli(update);
        QVERIFY2(!first.timedOut && !first.killed && first.exitCode <= 1,
                 qPrintable(first.describe()));
        QString wrong = FolderIsRight(dest, lines);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QStringLiteral("; ") + first.describe()));

        // A shorter list: the second file leaves it. Every other copy stays the file it was.
        QMap<QByteArray, QByteArray> copyOf; // source -> its copy's name
        QMap<QByteArray, quint64> inodes;    // the copy's inode, by source
        const Snapshot before = TakeSnapshot(dest);
        for (const QByteArray &source : lines) {
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                if (it.key().endsWith(QByteArray(" - " + FileName(source))) &&
                    it->digest == StateOf(source).digest) {
                    copyOf.insert(source, it.key());
                    inodes.insert(source, Inode(dest + '/' + it.key()));
                }
        }
        QVERIFY2(copyOf.size() >= 3, "too few files fitted to make the case");
        lines.removeAt(1);
        QVERIFY(WriteFile(playlist, ExtendedM3u(lines)));
        const RunResult second = RunCli(update);
        QVERIFY2(!second.timedOut && !second.killed, qPrintable(second.describe()));
        wrong = FolderIsRight(dest, lines);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QStringLiteral("; ") + second.describe()));
        for (const QByteArray &source : lines) {
            if (!copyOf.contains(source))
                continue;
            bool found = false;
            for (const QByteArray &name : TakeSnapshot(dest).keys())
                found = found || (name.endsWith(QByteArray(" - " + FileName(source))) &&
                                  Inode(dest + '/' + name) == inodes.value(source));
            QVERIFY2(found, qPrintable(QStringLiteral("the copy of %1 was removed or made again")
                                           .arg(QString::fromUtf8(FileName(source)))));
        }
        QVERIFY2(disk->unmount().isEmpty(), "unmount");
    }
};

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
