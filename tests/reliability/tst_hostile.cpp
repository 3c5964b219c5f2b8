// Hostile playlists: inputs built to hang, exhaust memory or smuggle a file into the copy.
// Each must end, within a hard memory cap, with the right entries present or missing, and a
// copy must bring exactly the files that the list shows as present, nothing else.
#include "tests/reliability/Harness.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace rel;

namespace {

// A hard cap on the child's memory. Reading a playlist needs a few MiB beyond the Qt runtime;
// a reader that kept a 100 MB line, or the whole file, would hit it.
constexpr qint64 kMemoryCapMiB = 128;

enum Generated { None, HugeLineOnly, HugeLineThenEntry, Binary, SameFileTenThousand };

} // namespace

class TestHostilePlaylists : public QObject, CaseFolder {
    Q_OBJECT
    // The case's folder holds the media and playlists, readable by everyone.
    QList<Source> media_;       // what must never change
    bool nobodyCanRun_ = false; // the build folder may be closed to other users

    QByteArray media(const char *name) const { return d_ + "/media/" + name; }

    QByteArray generate(int kind) const
    {
        const QByteArray c = media("c.mp3");
        switch (kind) {
        case HugeLineOnly: return QByteArray(100 << 20, 'x');
        case HugeLineThenEntry:
            return "#EXTM3U\n" + d_ + "/media/" + QByteArray(100 << 20, 'a') + "\n" + c + "\n";
        case Binary: {
            // Random bytes with every control character, and one real path buried inside.
            // No Ctrl-Z (it ends the input) and no byte-order mark at the start.
            QByteArray junk = RandomBytes(7, 1 << 20).replace('\x1a', '\x1b');
            junk[0] = '\0';
            junk.insert(junk.size() / 2, "\n" + c + "\n");
            return junk;
        }
        case SameFileTenThousand: {
            // Four spellings of one file: it is still one file, copied once, without a clash.
            const QList<QByteArray> spellings = {media("a.mp3"), d_ + "/media/./a.mp3",
                                                 d_ + "//media/a.mp3", "../media/a.mp3"};
            QList<QByteArray> lines;
            for (int i = 0; i < 10000; ++i)
                lines << spellings[i % spellings.size()];
            return ExtendedM3u(lines);
        }
        default: return {};
        }
    }

private slots:
    void initTestCase()
    {
        OpenCaseFolder();
        // The unprivileged runs read the fixtures and write their own destinations.
        QVERIFY(::chmod(d_.constData(), 0755) == 0);
        QVERIFY(QDir().mkpath(QFile::decodeName(d_ + "/media/sub")));
        QVERIFY(QDir().mkpath(QFile::decodeName(d_ + "/pl")));
        QVERIFY(QDir().mkpath(QFile::decodeName(d_ + "/locked")));
        int seed = 1;
        for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "secret.mp3"})
            QCOMPARE(WriteRandomFile(media(name), seed++, 200 * 1024), QString());
        QCOMPARE(WriteRandomFile(d_ + "/locked/inside.mp3", 9, 1000), QString());
        QVERIFY(::chmod(media("secret.mp3").constData(), 0) == 0);
        // No access for anyone but root, and the unprivileged runs are not root.
        QVERIFY(::chmod(QByteArray(d_ + "/locked").constData(), 0) == 0);
        for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "secret.mp3"})
            media_ << MakeSource(media(name));
        QVERIFY(::mkfifo(media("fifo.mp3").constData(), 0644) == 0);
        QVERIFY(::symlink("/dev/zero", media("zero.mp3").constData()) == 0);
        QVERIFY(::symlink(media("fifo.mp3").constData(), media("tofifo.mp3").constData()) == 0);
        QVERIFY(WriteFile(d_ + "/pl/unreadable.m3u", ExtendedM3u({media("a.mp3")})));
        QVERIFY(::chmod(QByteArray(d_ + "/pl/unreadable.m3u").constData(), 0) == 0);
        QVERIFY(::mkfifo(QByteArray(d_ + "/pl/fifo.m3u").constData(), 0644) == 0);
        RunOptions nobody;
        nobody.asNobody = true;
        nobodyCanRun_ = RunCli({QStringLiteral("--help")}, nobody).exitCode == 0;
    }

    void cleanupTestCase()
    {
        // So that the temporary folder can be removed when we are not root.
        ::chmod(QByteArray(d_ + "/locked").constData(), 0700);
    }

    void hostile_data()
    {
        QTest::addColumn<QByteArray>("playlist"); // file content, or empty when generated
        QTest::addColumn<int>("generated");
        QTest::addColumn<bool>("asNobody");       // where root would bypass the permission
        QTest::addColumn<QByteArray>("presence"); // expected Present per entry, or empty
        QTest::addColumn<QList<QByteArray>>("presentLocations"); // distinct, when presence empty
        QTest::addColumn<QList<QByteArray>>("copied");           // destination afterwards
        QTest::addColumn<int>("copyExit");

        const QByteArray a = media("a.mp3"), b = media("b.mp3"), c = media("c.mp3");
        using L = QList<QByteArray>;
        QTest::newRow("control") << ExtendedM3u({a, b}) << int(None) << false << QByteArray("11")
                                 << L{} << L{"a.mp3", "b.mp3"} << 0;
        // Inside the NUL-separated source list the first would split into a.mp3 and b.mp3.
        QTest::newRow("nul inside a path") << ExtendedM3u({a + '\0' + b, c}) << int(None) << false
                                           << QByteArray("01") << L{} << L{"c.mp3"} << 1;
        QTest::newRow("nul at the ends of paths")
            << ExtendedM3u({'\0' + a, b + '\0', c}) << int(None) << false << QByteArray("001")
            << L{} << L{"c.mp3"} << 1;
        QTest::newRow("nul in a pls path")
            << QByteArray("[playlist]\nFile1=" + a + '\0' + b + "\nFile2=" + c +
                          "\nNumberOfEntries=2\n")
            << int(None) << false << QByteArray("01") << L{} << L{"c.mp3"} << 1;
        QTest::newRow("devices") << ExtendedM3u({"/dev/zero", "/dev/urandom", "/dev/null", c})
                                 << int(None) << false << QByteArray("0001") << L{} << L{"c.mp3"}
                                 << 1;
        QTest::newRow("symbolic link to /dev/zero")
            << ExtendedM3u({media("zero.mp3"), c}) << int(None) << false << QByteArray("01") << L{}
            << L{"c.mp3"} << 1;
        QTest::newRow("fifo and a link to it")
            << ExtendedM3u({media("fifo.mp3"), media("tofifo.mp3"), c}) << int(None) << false
            << QByteArray("001") << L{} << L{"c.mp3"} << 1;
        QTest::newRow("directory") << ExtendedM3u({media("sub"), media("sub/"), d_, c}) << int(None)
                                   << false << QByteArray("0001") << L{} << L{"c.mp3"} << 1;
        // The file exists, so it is listed as present; reading it is refused, so the copy
        // reports it and copies the others.
        QTest::newRow("file without read access")
            << ExtendedM3u({media("secret.mp3"), c}) << int(None) << true << QByteArray("11") << L{}
            << L{"c.mp3"} << 1;
        QTest::newRow("file in a folder without access")
            << ExtendedM3u({d_ + "/locked/inside.mp3", c}) << int(None) << true << QByteArray("01")
            << L{} << L{"c.mp3"} << 1;
        QTest::newRow("100 MB single line")
            << QByteArray() << int(HugeLineOnly) << false << QByteArray("0") << L{} << L{} << 1;
        QTest::newRow("100 MB line, then an entry")
            << QByteArray() << int(HugeLineThenEntry) << false << QByteArray("01") << L{}
            << L{"c.mp3"} << 1;
        QTest::newRow("binary file")
            << QByteArray() << int(Binary) << false << QByteArray() << L{c} << L{"c.mp3"} << 1;
        QTest::newRow("10,000 entries naming one file")
            << QByteArray() << int(SameFileTenThousand) << false << QByteArray(10000, '1') << L{}
            << L{"a.mp3"} << 0;
    }

    void hostile()
    {
        QFETCH(QByteArray, playlist);
        QFETCH(int, generated);
        QFETCH(bool, asNobody);
        QFETCH(QByteArray, presence);
        QFETCH(QList<QByteArray>, presentLocations);
        QFETCH(QList<QByteArray>, copied);
        QFETCH(int, copyExit);
        if (asNobody && !nobodyCanRun_)
            QSKIP("the console program is not reachable by an unprivileged user");

        const QByteArray file = d_ + "/pl/list" + QByteArray::number(++runs_) + ".m3u";
        QVERIFY(WriteFile(file, generated == None ? playlist : generate(generated)));

        RunOptions options;
        options.memoryLimitMiB = kMemoryCapMiB;
        options.asNobody = asNobody;
        options.workingDir = d_ + "/media/sub"; // relative paths must not depend on it
        const RunResult list = RunCli(
            {QStringLiteral("list"), QStringLiteral("--tsv"), QFile::decodeName(file)}, options);
        QVERIFY2(!list.timedOut && !list.killed, qPrintable(list.describe()));
        QVERIFY2(list.exitCode == 0 || list.exitCode == 1, qPrintable(list.describe()));
        QList<TsvEntry> entries;
        QString error;
        QVERIFY2(ParseTsv(list.out, &entries, &error), qPrintable(error));

        QSet<QByteArray> shownPresent; // file names the list promises to copy
        QSet<QByteArray> locations;
        QByteArray got;
        for (const TsvEntry &e : entries) {
            got += e.present ? '1' : '0';
            if (!e.present)
                continue;
            shownPresent << FileName(e.location);
            locations << QFileInfo(QFile::decodeName(e.location)).canonicalFilePath().toUtf8();
            struct stat st;
            QVERIFY2(::stat(e.location.constData(), &st) == 0 && S_ISREG(st.st_mode),
                     qPrintable(QStringLiteral("listed as present but not a regular file: ") +
                                QFile::decodeName(e.location)));
        }
        if (!presence.isEmpty())
            QCOMPARE(got, presence);
        for (const QByteArray &loc : presentLocations)
            QVERIFY2(locations.contains(loc), loc.constData());
        if (presence.isEmpty())
            QCOMPARE(locations.size(), presentLocations.size());

        const QByteArray dest = NextRun("/dest-");
        QVERIFY(QDir().mkpath(QFile::decodeName(dest)));
        if (asNobody && ::geteuid() == 0)
            QVERIFY(::chown(dest.constData(), 65534, 65534) == 0);
        const RunResult copy = RunCli(
            {QStringLiteral("copy"), QFile::decodeName(file), QFile::decodeName(dest)}, options);
        QVERIFY2(!copy.timedOut && !copy.killed, qPrintable(copy.describe()));
        QVERIFY2(copy.exitCode == copyExit, qPrintable(copy.describe()));
        const Snapshot after = TakeSnapshot(dest);
        QList<QByteArray> names = after.keys();
        // Every copy that writes keeps its record beside the files.
        QCOMPARE(names.removeAll(".listhauler"), copied.isEmpty() ? 0 : 1);
        QCOMPARE(names, copied);
        for (const QByteArray &name : names) {
            QVERIFY2(shownPresent.contains(name), name.constData());
            const QByteArray source = d_ + "/media/" + name;
            QVERIFY2(after.value(name).digest == StateOf(source).digest,
                     qPrintable(QStringLiteral("not a faithful copy: ") + QFile::decodeName(name)));
        }
        if (asNobody && presence.startsWith('1') && copyExit == 1)
            QVERIFY2(copy.err.contains(FileName(entries.first().location)),
                     qPrintable(QStringLiteral("the refused file is not named: ") +
                                QString::fromUtf8(copy.err)));
        for (const Source &s : std::as_const(media_))
            QVERIFY2(StateOf(s.path).digest == s.state.digest, s.path.constData());
        QFile::remove(QFile::decodeName(file)); // the large ones need not stay
    }

    // Playlists that cannot be read as text: a clear error naming the file, exit 1, and no
    // copy at all; none of them may block (a FIFO without a writer would, if opened so).
    void badPlaylist_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("asNobody");
        QTest::newRow("without read access") << QByteArray(d_ + "/pl/unreadable.m3u") << true;
        QTest::newRow("fifo") << QByteArray(d_ + "/pl/fifo.m3u") << false;
        QTest::newRow("/dev/zero") << QByteArray("/dev/zero") << false;
        QTest::newRow("directory") << QByteArray(d_ + "/pl") << false;
        QTest::newRow("missing") << QByteArray(d_ + "/pl/missing.m3u") << false;
    }

    void badPlaylist()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, asNobody);
        if (asNobody && !nobodyCanRun_)
            QSKIP("the console program is not reachable by an unprivileged user");
        RunOptions options;
        options.memoryLimitMiB = kMemoryCapMiB;
        options.asNobody = asNobody;
        options.timeoutMs = 60000;
        const RunResult list = RunCli(
            {QStringLiteral("list"), QStringLiteral("--tsv"), QFile::decodeName(file)}, options);
        QVERIFY2(!list.timedOut && list.exitCode == 1, qPrintable(list.describe()));
        QVERIFY(list.out.isEmpty());
        QVERIFY2(list.err.contains(file), list.err.constData());
        const QByteArray dest = NextRun("/dest-");
        QVERIFY(QDir().mkpath(QFile::decodeName(dest)));
        if (asNobody && ::geteuid() == 0)
            QVERIFY(::chown(dest.constData(), 65534, 65534) == 0);
        const RunResult copy = RunCli(
            {QStringLiteral("copy"), QFile::decodeName(file), QFile::decodeName(dest)}, options);
        QVERIFY2(!copy.timedOut && copy.exitCode == 1, qPrintable(copy.describe()));
        QVERIFY2(copy.err.contains(file), copy.err.constData());
        QVERIFY(TakeSnapshot(dest).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHostilePlaylists)
#include "tst_hostile.moc"
