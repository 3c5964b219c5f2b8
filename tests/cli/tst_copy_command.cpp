// `listhauler-cli copy` without a terminal, as scripts and the reliability suite run it: exit
// codes, and what each --replace does to a file that is already there.
#include "tests/TestSystem.h"
#include "tests/cli/CliRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Given to WriteFile for both sources and the list, while dst's a.mp3 gets 1500000000, a smaller
// value, so in every row the source a.mp3 is the newer of the clashing pair.
constexpr qint64 kWritten = 1600000000; // the sources' time, newer than the folder's old file

} // namespace

// Each row copies the same list, with a.mp3 clashing with a different a.mp3 already in dst and
// b.mp3 clashing with nothing, then checks the exit code and what dst holds.
class TestCopyCommand : public QObject {
    Q_OBJECT
private slots:
    // Code 1 marks two cases: a clash left unresolved (no option, or ask with nobody at a
    // terminal) and an entry whose file does not exist. Code 2 marks an option that copy does not
    // know.
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("missingEntry");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("clashing"); // what a.mp3 holds afterwards
        QTest::addColumn<bool>("keptBoth");
        QTest::newRow("clash, nobody to ask")
            << QStringList{} << false << 1 << QByteArray("old") << false;
        QTest::newRow("--replace=all")
            << QStringList{"--replace=all"} << false << 0 << QByteArray("new") << false;
        QTest::newRow("--replace=none")
            << QStringList{"--replace=none"} << false << 0 << QByteArray("old") << false;
        QTest::newRow("--replace=both")
            << QStringList{"--replace=both"} << false << 0 << QByteArray("old") << true;
        QTest::newRow("--replace=ask without a terminal")
            << QStringList{"--replace=ask"} << false << 1 << QByteArray("old") << false;
        QTest::newRow("missing entry")
            << QStringList{"--replace=all", "--yes"} << true << 1 << QByteArray("new") << false;
        // --force is refused before anything is copied, so b.mp3 is absent afterwards too.
        QTest::newRow("unknown option")
            << QStringList{"--force"} << false << 2 << QByteArray("old") << false;
    }
    void exitCodes()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, missingEntry);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, clashing);
        QFETCH(bool, keptBoth);
        QTemporaryDir tmp;
        const QString src = tmp.filePath(QStringLiteral("src")),
                      dst = tmp.filePath(QStringLiteral("dst"));
        QDir().mkpath(src);
        QDir().mkpath(dst);
        QVERIFY(WriteFile(src + QStringLiteral("/a.mp3"), "new", kWritten));
        QVERIFY(WriteFile(src + QStringLiteral("/b.mp3"), "b", kWritten));
        QVERIFY(WriteFile(dst + QStringLiteral("/a.mp3"), "old", 1500000000));
        QByteArray m3u = "#EXTM3U\n#EXTINF:1,A\n" + TestPathBytes(src) + "/a.mp3\n#EXTINF:1,B\n" +
                         TestPathBytes(src) + "/b.mp3\n";
        // gone.mp3 is never written, so this third entry names a file that does not exist.
        if (missingEntry)
            m3u += "#EXTINF:1,C\n" + TestPathBytes(src) + "/gone.mp3\n";
        QVERIFY(WriteFile(tmp.filePath(QStringLiteral("list.m3u")), m3u, kWritten));

        const CliRun cli =
            RunCli(QStringList{QStringLiteral("copy")} + options +
                       QStringList{tmp.filePath(QStringLiteral("list.m3u")), dst},
                   30000);
        QCOMPARE(cli.exitCode, exitCode);
        QCOMPARE(ReadFile(dst + QStringLiteral("/a.mp3")), clashing);
        // b.mp3 is copied in every row but the unknown option, even where the clash on a.mp3 ends
        // the run with code 1.
        QCOMPARE(ReadFile(dst + QStringLiteral("/b.mp3")),
                 exitCode == 2 ? QByteArray("<missing>") : QByteArray("b"));
        QCOMPARE(QFile::exists(dst + QStringLiteral("/a (2).mp3")), keptBoth);
        // In the missing-entry row code 1 comes from gone.mp3, not from a clash, so the clash
        // message is not required there.
        if (exitCode == 1 && !missingEntry)
            QVERIFY(cli.err.contains("уже существует"));
    }
};

QTEST_GUILESS_MAIN(TestCopyCommand)
#include "tst_copy_command.moc"
