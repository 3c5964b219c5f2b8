// Entries looked up on the pool of threads while the file is read agree, entry for entry and
// in file order, with reading it the plain way: large playlists whose entries span many read
// blocks and batches, every kind of location try mixed, a PLS file whose first lines looked
// like M3U, a cancelled read, and the same on a slow file system where the pool grows.
#include "playlist/PlaylistReader.h"
#include "tests/SlowMount.h"
#include "tests/TestSystem.h"
#include "tests/playlist/SerialReading.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void Touch(const QByteArray &path)
{
    QVERIFY2(WriteFile(path, {}), path.constData());
}

// The folder of entry i: a hundred entries to a folder. A name that is not there is then looked
// for among a few hundred files only, as in a music library; Wine looks through the whole
// folder for each missing name.
QByteArray Bucket(int i)
{
    return "b" + QByteArray::number(i / 100);
}

// Entry i of a mixed playlist over root (files named by number, every third one missing),
// written each of the ways that players write them.
QByteArray MixedLine(const QByteArray &root, int i)
{
    const QByteArray n = QByteArray::number(i);
    const QByteArray b = Bucket(i);
    // file:///C:/… on Windows, file:///home/… on Linux.
    const QByteArray uriRoot = root.startsWith('/') ? root : "/" + root;
    switch (i % 9) {
    case 0: return root + "/" + b + "/f" + n + ".mp3";                // absolute
    case 1: return b + "/f" + n + ".mp3";                             // relative
    case 2: return "  " + b + "/f" + n + ".mp3\t";                    // blanks around
    case 3: return "file://" + uriRoot + "/" + b + "/f" + n + ".mp3"; // a file URI
    case 4: return b + "\\sub\\f" + n + ".mp3";                       // Windows separators
    case 5: return b + "/\xcf\xe5\xf1\xed\xff " + n + ".mp3";         // Windows-1251
    case 6: return "http://radio.example/" + n;                       // a stream
    case 7: return b + "/sub/f" + n + ".mp3";
    default: return "missing/f" + n + ".mp3";
    }
}

void MakeMixedTree(const QByteArray &root, int entries)
{
    for (int i = 0; i < entries; ++i) {
        if (i % 100 == 0)
            QVERIFY(QDir().mkpath(TestPathText(root + "/" + Bucket(i) + "/sub")));
        if (i % 3 == 2)
            continue;
        const QByteArray n = QByteArray::number(i);
        const QByteArray folder = root + "/" + Bucket(i);
        Touch(folder + "/f" + n + ".mp3");
        Touch(folder + "/sub/f" + n + ".mp3");
        Touch(folder + "/Песня " + n + ".mp3");
    }
}

QByteArray MixedM3u(const QByteArray &root, int entries)
{
    QByteArray text = "#EXTM3U\r\n";
    for (int i = 0; i < entries; ++i)
        text += "#EXTINF:" + QByteArray::number(i % 400) + ",Title " + QByteArray::number(i) +
                "\r\n" + MixedLine(root, i) + "\r\n";
    return text;
}

QByteArray MixedPls(const QByteArray &root, int entries)
{
    // M3U-looking lines first: they are dropped once "[playlist]" shows what the file is.
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < 300; ++i)
        text += root + "/f" + QByteArray::number(i) + ".mp3\n";
    text += "[playlist]\n";
    for (int i = entries; i >= 1; --i)
        text += "File" + QByteArray::number(i) + '=' + MixedLine(root, i) + "\nTitle" +
                QByteArray::number(i) + "=T" + QByteArray::number(i) + '\n';
    return text + "NumberOfEntries=" + QByteArray::number(entries) + '\n';
}

} // namespace

class TestParallel : public QObject {
    Q_OBJECT
private slots:
    void agreesWithSerial_data();
    void agreesWithSerial();
    void slowFileSystem();
    void cancel();
};

void TestParallel::agreesWithSerial_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("entries");
    QTest::newRow("m3u, 1 entry") << QByteArray("m3u") << 1;
    QTest::newRow("m3u, 200 entries") << QByteArray("m3u") << 200;
    QTest::newRow("m3u, 20,000 entries over many blocks") << QByteArray("m3u") << 20000;
    QTest::newRow("pls after m3u lines, 3,000 entries") << QByteArray("pls") << 3000;
}

void TestParallel::agreesWithSerial()
{
    QFETCH(QByteArray, format);
    QFETCH(int, entries);
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    MakeMixedTree(root, entries);
    const QByteArray name = root + "/list." + format;
    QVERIFY(WriteFile(name, format == "pls" ? MixedPls(root, entries) : MixedM3u(root, entries)));

    const PlaylistReadResult read = ReadPlaylist(name);
    QVERIFY(read.Opened);
    QCOMPARE(read.Entries.size(), qsizetype(entries));
    if (entries > 10) // both kinds, so that the order of the answers matters
        QVERIFY(read.Entries.MissingCount() > 0 && read.Entries.MissingCount() < entries);
    CompareWithSerialReading(name, read);
}

// A share that answers each request after 2 ms: the pool grows to its full size, and the
// answers still come back in order.
void TestParallel::slowFileSystem()
{
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    const QByteArray source = root + "/source", mounted = root + "/mnt";
    QVERIFY(QDir().mkpath(TestPathText(source)));
    constexpr int kEntries = 300;
    MakeMixedTree(source, kEntries);
    QVERIFY(WriteFile(source + "/list.m3u", MixedM3u(mounted, kEntries)));
    SlowMount mount(source, mounted, 2000);
    if (!mount.Mounted())
        QSKIP(qPrintable(mount.Why()));

    const PlaylistReadResult read = ReadPlaylist(mounted + "/list.m3u");
    QVERIFY(read.Opened);
    QCOMPARE(read.Entries.size(), qsizetype(kEntries));
    CompareWithSerialReading(mounted + "/list.m3u", read);
}

// A set cancel flag ends the read with nothing but the mark that it was cancelled.
void TestParallel::cancel()
{
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    MakeMixedTree(root, 50);
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("list.m3u")), MixedM3u(root, 50)));
    ReadControl control;
    control.cancel = true;
    const PlaylistReadResult read = ReadPlaylist(root + "/list.m3u", &control);
    QVERIFY(read.Cancelled);
    QVERIFY(!read.Opened);
    QVERIFY(read.Entries.isEmpty());
    QCOMPARE(read.Error, QString());
}

QTEST_GUILESS_MAIN(TestParallel)
#include "tst_parallel.moc"
