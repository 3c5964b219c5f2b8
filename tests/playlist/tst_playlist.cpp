// The playlist reader over real files in a temporary folder: what each kind of line and file
// gives, where each path points, and the copy list, byte for byte.
#include "playlist/PlaylistParser.h"
#include "playlist/PlaylistReader.h"
#include "tests/TestSystem.h"
#include "tests/playlist/PlaylistFixtures.h"
#include "tests/playlist/SerialReading.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A literal's bytes, NUL characters included.
template <size_t N> QByteArray Raw(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// The same small tree for every case: files, a folder, links and a FIFO.
void MakeTree(const QByteArray &root)
{
    MakeFiles(root, {"sub", "folder"},
              {"a.mp3", "b.mp3", "b c.mp3", "sub/b.mp3", "Песня.mp3", "#1.mp3"});
    QCOMPARE(::symlink("a.mp3", QByteArray(root + "/link.mp3").constData()), 0);
    QCOMPARE(::symlink("folder", QByteArray(root + "/dirlink").constData()), 0);
    // A link whose target lies beside its folder: "sub/tofolder/.." is the root, not "sub".
    QCOMPARE(::symlink("../folder", QByteArray(root + "/sub/tofolder").constData()), 0);
    QCOMPARE(::symlink("nothing.mp3", QByteArray(root + "/dangling.mp3").constData()), 0);
    QCOMPARE(::mkfifo(QByteArray(root + "/fifo.mp3").constData(), 0644), 0);
}

// Feeding the bytes in blocks of any size gives the same entries as reading the file.
void CheckBlockSizes(const QByteArray &bytes, const PlaylistReadResult &read)
{
    for (qsizetype blockSize : {1, 2, 3, 7, 4096}) {
        PlaylistParser parser;
        for (qsizetype i = 0; i < bytes.size(); i += blockSize)
            parser.Feed(QByteArrayView(bytes).sliced(i, std::min(blockSize, bytes.size() - i)));
        const QList<ParsedEntry> parsed = parser.Finish();
        QCOMPARE(parser.NonEmpty(), read.NonEmpty);
        QCOMPARE(parsed.size(), read.Entries.size());
        for (qsizetype i = 0; i < parsed.size(); ++i) {
            QCOMPARE(parsed[i].Title, read.Entries[i].Title);
            QCOMPARE(parsed[i].Path, read.Entries[i].Path);
        }
    }
}

} // namespace

class TestPlaylist : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void missingLocation_data();
    void missingLocation();
    void longLines_data();
    void longLines();
    void errors_data();
    void errors();
    void unreadableFile();
    void fuzzRegressions();
    void parsesFromADevice();
    void durations_data();
    void durations();
};

void TestPlaylist::read_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("copyList");
    QTest::addColumn<bool>("nonEmpty");
    const QByteArray p = "p.m3u";
    const auto row = [&](const char *tag, const QByteArray &content, const QByteArray &expected,
                         const QByteArray &copyList, bool nonEmpty = true) {
        QTest::newRow(tag) << p << content << expected << copyList << nonEmpty;
    };

    row("empty file", "", "", "", false);
    row("header only", "#EXTM3U\n", "", "");
    row("header without line end", "#EXTM3U", "", "");
    row("two bytes", "#s", "", "");
    row("ctrl-z first", "\x1a#EXTM3U\n@/a.mp3\n", "", "", false);
    row("one entry", "#EXTM3U\n#EXTINF:123,Artist - Song\n@/a.mp3\n", "+ Artist - Song | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));
    row("no header loses nothing", "@/a.mp3\n@/b.mp3", "+ a.mp3 | @/a.mp3\n+ b.mp3 | @/b.mp3\n",
        CopyOf({"@/a.mp3", "@/b.mp3"}));
    row("bom and header", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,T\n@/a.mp3\n", "+ T | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));
    row("iptv header", "#EXTM3U x-tvg-url=\"http://e/g.xml\"\n@/a.mp3\n", "+ a.mp3 | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));
    row("indented lines", "  #EXTM3U\n\t #EXTINF:1,T\n@/a.mp3\n", "+ T | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));
    row("title keeps commas and spaces", "#EXTINF:5,  A, B ,C  \n@/a.mp3\n",
        "+   A, B ,C   | @/a.mp3\n", CopyOf({"@/a.mp3"}));
    row("long seconds field", "#EXTINF:123456789012345678901234,T\n@/a.mp3\n", "+ T | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));
    row("comma in quoted attribute",
        "#EXTINF:-1 tvg-name=\"a,b\" group-title=\"x, y\",Channel, One\n@/a.mp3\n",
        "+ Channel, One | @/a.mp3\n", CopyOf({"@/a.mp3"}));
    row("quote in the title", "#EXTINF:1,\"Live\", 1999\n@/a.mp3\n", "+ \"Live\", 1999 | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));
    row("quote left open", "#EXTINF:-1 tvg-name=\"a,Title\n@/a.mp3\n", "+ Title | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));
    row("info line without comma", "#EXTINF:123\n@/sub/b.mp3\n", "+ b.mp3 | @/sub/b.mp3\n",
        CopyOf({"@/sub/b.mp3"}));
    row("empty title", "#EXTINF:123,\n@/a.mp3\n", "+ a.mp3 | @/a.mp3\n", CopyOf({"@/a.mp3"}));
    row("two info lines, last wins", "#EXTINF:1,First\n#EXTINF:2,Second\n@/a.mp3\n",
        "+ Second | @/a.mp3\n", CopyOf({"@/a.mp3"}));
    row("last info line without comma", "#EXTINF:1,First\n#EXTINF:2\n@/a.mp3\n",
        "+ a.mp3 | @/a.mp3\n", CopyOf({"@/a.mp3"}));
    row("info line without path", "#EXTINF:1,T\n@/a.mp3\n#EXTINF:2,Orphan\n", "+ T | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));
    row("other tags skipped",
        "#EXTM3U\n#PLAYLIST:x\n#EXTINF:1,T\n#EXTGRP:g\n#EXTVLCOPT:a=b\n# comment\n@/a.mp3\n",
        "+ T | @/a.mp3\n", CopyOf({"@/a.mp3"}));
    row("crlf", "#EXTM3U\r\n#EXTINF:1,T\r\n@/a.mp3\r\n@/b.mp3\r\n",
        "+ T | @/a.mp3\n+ b.mp3 | @/b.mp3\n", CopyOf({"@/a.mp3", "@/b.mp3"}));
    row("lf", "#EXTM3U\n#EXTINF:1,T\n@/a.mp3\n@/b.mp3\n", "+ T | @/a.mp3\n+ b.mp3 | @/b.mp3\n",
        CopyOf({"@/a.mp3", "@/b.mp3"}));
    row("lone cr", "#EXTM3U\r#EXTINF:1,T\r@/a.mp3\r@/b.mp3\r", "+ T | @/a.mp3\n+ b.mp3 | @/b.mp3\n",
        CopyOf({"@/a.mp3", "@/b.mp3"}));
    row("cr cr lf is one empty line", "#EXTINF:1,T\r\r\n@/a.mp3\n", "+ T | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));
    row("ctrl-z ends the input", "@/a.mp3\n\x1a@/b.mp3\n", "+ a.mp3 | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));
    row("ctrl-z ends a path line", "@/a.mp3\x1a/junk\n@/b.mp3\n", "+ a.mp3 | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));
    row("trailing empty lines", "#EXTINF:1,T\n@/a.mp3\n\n\n \t\n\r\n", "+ T | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));
    row("missing between present", "@/a.mp3\n@/none.mp3\n@/b.mp3\n",
        "+ a.mp3 | @/a.mp3\n- none.mp3 | @/none.mp3\n+ b.mp3 | @/b.mp3\n",
        CopyOf({"@/a.mp3", "@/b.mp3"}));
    row("path starting with # is a comment", "@/a.mp3\n#1.mp3\n", "+ a.mp3 | @/a.mp3\n",
        CopyOf({"@/a.mp3"}));

    row("relative to the playlist folder", "a.mp3\n./sub/b.mp3\nsub/../b.mp3\n",
        "+ a.mp3 | a.mp3\n+ b.mp3 | ./sub/b.mp3\n+ b.mp3 | sub/../b.mp3\n",
        CopyOf({"@/a.mp3", "@/sub/b.mp3", "@/b.mp3"}));
    // ".." after a symbolic link is the target's parent: kept, or it would be another file.
    row("dot-dot after a link stays", "sub/tofolder/../b.mp3\nsub//./b.mp3\n",
        "+ b.mp3 | sub/tofolder/../b.mp3\n+ b.mp3 | sub//./b.mp3\n",
        CopyOf({"@/sub/tofolder/../b.mp3", "@/sub/b.mp3"}));
    QTest::newRow("relative from a subfolder")
        << QByteArray("sub/p.m3u") << QByteArray("../a.mp3\nb.mp3\n")
        << QByteArray("+ a.mp3 | ../a.mp3\n+ b.mp3 | b.mp3\n") << CopyOf({"@/a.mp3", "@/sub/b.mp3"})
        << true;
    row("blanks around the path", "  @/a.mp3\t \n", "+ a.mp3 |   @/a.mp3\t \n",
        CopyOf({"@/a.mp3"}));
    row("file uri", "file://@/b%20c.mp3\nfile://localhost@/a.mp3\nfile:@/b.mp3\n",
        "+ b c.mp3 | file://@/b%20c.mp3\n+ a.mp3 | file://localhost@/a.mp3\n"
        "+ b.mp3 | file:@/b.mp3\n",
        CopyOf({"@/b c.mp3", "@/a.mp3", "@/b.mp3"}));
    row("file uri, utf-8 escapes", "FILE://@/%D0%9F%D0%B5%D1%81%D0%BD%D1%8F.mp3\n",
        "+ Песня.mp3 | FILE://@/%D0%9F%D0%B5%D1%81%D0%BD%D1%8F.mp3\n", CopyOf({"@/Песня.mp3"}));
    row("file uri of another host", "file://server@/a.mp3\n", "- a.mp3 | file://server@/a.mp3\n",
        "");
    row("streams are never present", "#EXTINF:-1,Radio\nhttp://radio.example/a.mp3\n",
        "- Radio | http://radio.example/a.mp3\n", "");
    row("backslashes", "sub\\b.mp3\n.\\a.mp3\n", "+ b.mp3 | sub\\b.mp3\n+ a.mp3 | .\\a.mp3\n",
        CopyOf({"@/sub/b.mp3", "@/a.mp3"}));
    row("windows-1251 title and path", "#EXTINF:1,\xcf\xe5\xf1\xed\xff\n\xcf\xe5\xf1\xed\xff.mp3\n",
        "+ \xcf\xe5\xf1\xed\xff | \xcf\xe5\xf1\xed\xff.mp3\n", CopyOf({"@/Песня.mp3"}));
    row("all tries together", " file://@\\%CF%E5%F1%ED%FF.mp3 \n",
        "+ \xcf\xe5\xf1\xed\xff.mp3 |  file://@\\%CF%E5%F1%ED%FF.mp3 \n", CopyOf({"@/Песня.mp3"}));
    row("utf-8 path as written", "Песня.mp3\n", "+ Песня.mp3 | Песня.mp3\n",
        CopyOf({"@/Песня.mp3"}));
    row("folders are not present", "@/folder\n@/dirlink\n@/\n",
        "- folder | @/folder\n- dirlink | @/dirlink\n- @/ | @/\n", "");
    row("symbolic links are followed", "@/link.mp3\n@/dangling.mp3\n",
        "+ link.mp3 | @/link.mp3\n- dangling.mp3 | @/dangling.mp3\n", CopyOf({"@/link.mp3"}));
    row("a fifo is not present", "@/fifo.mp3\n@/a.mp3\n",
        "- fifo.mp3 | @/fifo.mp3\n+ a.mp3 | @/a.mp3\n", CopyOf({"@/a.mp3"}));
    row("nul inside a path", Raw("@/a.mp3\0/x\n@/b.mp3\n"),
        Raw("- x | @/a.mp3\0/x\n+ b.mp3 | @/b.mp3\n"), CopyOf({"@/b.mp3"}));
    row("escaped nul inside a uri", "file://@/a.mp3%00.ogg\n",
        "- a.mp3%00.ogg | file://@/a.mp3%00.ogg\n", "");

    row("pls",
        "[playlist]\nFile1=@/a.mp3\nTitle1=One\nLength1=3\nFile2=sub/b.mp3\n"
        "NumberOfEntries=2\nVersion=2\n",
        "+ One | @/a.mp3\n+ b.mp3 | sub/b.mp3\n", CopyOf({"@/a.mp3", "@/sub/b.mp3"}));
    row("pls, unordered", "[playlist]\nFile10=@/a.mp3\nFile2=@/b.mp3\nTitle10=Ten\nfile01=@/none\n",
        "- none | @/none\n+ b.mp3 | @/b.mp3\n+ Ten | @/a.mp3\n", CopyOf({"@/b.mp3", "@/a.mp3"}));
    row("pls, missing keys and any case",
        "[PlayList]\r\nTITLE1=Only a title\r\nFILE2=@/a.mp3\r\n"
        "title2=\r\n file3 = @/b.mp3\r\nTitle3=Three, 3\r\n",
        "+ a.mp3 | @/a.mp3\n+ Three, 3 |  @/b.mp3\n", CopyOf({"@/a.mp3", "@/b.mp3"}));
    row("pls after a line of other text", "; saved by a player\n[playlist]\nFile1=@/a.mp3\n",
        "+ a.mp3 | @/a.mp3\n", CopyOf({"@/a.mp3"}));
    row("pls, other sections ignored", "[playlist]\nFile1=@/a.mp3\n[other]\nFile2=@/b.mp3\n",
        "+ a.mp3 | @/a.mp3\n", CopyOf({"@/a.mp3"}));
    row("pls header after a file line is m3u", "File1=@/a.mp3\n[playlist]\n",
        "- a.mp3 | File1=@/a.mp3\n- [playlist] | [playlist]\n", "");
    QTest::newRow("pls whatever the extension")
        << QByteArray("list.txt") << QByteArray("[playlist]\nFile1=@/a.mp3\n")
        << QByteArray("+ a.mp3 | @/a.mp3\n") << CopyOf({"@/a.mp3"}) << true;

    const QString cyrillic = QStringLiteral("#EXTM3U\r\n#EXTINF:1,Песня 🎵\r\nПесня.mp3\r\n");
    row("utf-16 le", Utf16(cyrillic, false), "+ Песня 🎵 | Песня.mp3\n", CopyOf({"@/Песня.mp3"}));
    row("utf-16 be", Utf16(cyrillic, true), "+ Песня 🎵 | Песня.mp3\n", CopyOf({"@/Песня.mp3"}));
    row("utf-16 pls", Utf16(QStringLiteral("[playlist]\nFile1=a.mp3\n"), false),
        "+ a.mp3 | a.mp3\n", CopyOf({"@/a.mp3"}));
}

void TestPlaylist::read()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, copyList);
    QFETCH(bool, nonEmpty);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = TestPathBytes(dir.path());
    MakeTree(root);
    const QByteArray bytes = QByteArray(content).replace(kRoot, root);
    QVERIFY(WriteFile(root + '/' + name, bytes));

    const PlaylistReadResult result = ReadPlaylist(root + '/' + name);
    QVERIFY(result.Opened);
    QCOMPARE(result.Error, QString());
    QCOMPARE(Describe(result.Entries, root), expected);
    QCOMPARE(result.CopyList(), QByteArray(copyList).replace(kRoot, root));
    QCOMPARE(result.NonEmpty, nonEmpty);
    CheckBlockSizes(bytes, result);
    CompareWithSerialReading(root + '/' + name, result);
}

// Where a missing entry points: the first try, against the playlist's folder.
void TestPlaylist::missingLocation_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("location");
    QTest::newRow("relative") << QByteArray(" none.mp3") << QByteArray("@/ none.mp3");
    QTest::newRow("absolute") << QByteArray("@/none.mp3") << QByteArray("@/none.mp3");
    QTest::newRow("stream") << QByteArray("http://h/a.mp3") << QByteArray("http://h/a.mp3");
    QTest::newRow("backslashes") << QByteArray("x\\none.mp3") << QByteArray("@/x\\none.mp3");
    QTest::newRow("dot") << QByteArray("./none.mp3") << QByteArray("@/none.mp3");
    // A missing folder before "..": the system would not find the file there, nor does this.
    QTest::newRow("dot-dot after a missing folder")
        << QByteArray("gone/../none.mp3") << QByteArray("@/gone/../none.mp3");
}

void TestPlaylist::missingLocation()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, location);
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    QVERIFY(WriteFile(root + "/p.m3u", QByteArray(line).replace(kRoot, root) + '\n'));
    const PlaylistReadResult result = ReadPlaylist(root + "/p.m3u");
    QCOMPARE(result.Entries.size(), 1);
    QVERIFY(!result.Entries[0].Present);
    QCOMPARE(result.Entries[0].Location, QByteArray(location).replace(kRoot, root));
}

void TestPlaylist::longLines_data()
{
    QTest::addColumn<bool>("infoLine");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("present");
    constexpr int cap = int(LineSplitter::kMaxLineBytes);
    QTest::newRow("path line just under the cap") << false << cap - 1 << cap - 1 << false;
    QTest::newRow("path line at the cap") << false << cap << cap << false;
    QTest::newRow("path line over the cap") << false << cap + 1 << cap << false;
    QTest::newRow("path line of 1 MiB") << false << (1 << 20) << cap << false;
    // The title starts after "#EXTINF:1,", ten bytes into the line.
    QTest::newRow("title line over the cap") << true << cap + 500 << cap - 10 << true;
    QTest::newRow("title line of 1 MiB") << true << (1 << 20) << cap - 10 << true;
}

// A long line is never cut into two lines and never ends the reading.
void TestPlaylist::longLines()
{
    QFETCH(bool, infoLine);
    QFETCH(int, length);
    QFETCH(int, kept);
    QFETCH(bool, present);
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    QVERIFY(WriteFile(root + "/a.mp3", "x"));
    const QByteArray head = infoLine ? "#EXTINF:1," : "a.mp3/";
    const QByteArray longLine = head + QByteArray(length - head.size(), 'y');
    const QByteArray next = infoLine ? "a.mp3\n" : "#EXTINF:1,Next\na.mp3\n";
    QVERIFY(WriteFile(root + "/p.m3u", "#EXTM3U\n" + longLine + '\n' + next));

    const PlaylistReadResult result = ReadPlaylist(root + "/p.m3u");
    QCOMPARE(result.Entries.size(), infoLine ? 1 : 2);
    const PlaylistEntry &first = result.Entries[0];
    QCOMPARE((infoLine ? first.Title : first.Path).size(), kept);
    QCOMPARE(first.Present, present);
    QCOMPARE(result.Entries.back().Path, QByteArray("a.mp3"));
    QCOMPARE(result.CopyList(), QByteArray(root + "/a.mp3" + '\0'));
}

void TestPlaylist::errors_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such file") << QByteArray("none.m3u")
                                  << QStringLiteral("нет такого файла или каталога");
    QTest::newRow("a folder") << QByteArray("folder") << QStringLiteral("это каталог");
    QTest::newRow("a fifo") << QByteArray("fifo.mp3") << QStringLiteral("это не обычный файл");
    QTest::newRow("under a file") << QByteArray("a.mp3/p.m3u")
                                  << QStringLiteral("часть пути не является каталогом");
}

void TestPlaylist::errors()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    MakeTree(root);
    const PlaylistReadResult result = ReadPlaylist(root + '/' + name);
    QVERIFY(!result.Opened);
    QCOMPARE(result.Error,
             QString(QStringLiteral("Не удалось открыть файл «") + dir.path() + QLatin1Char('/') +
                     QString::fromUtf8(name) + QStringLiteral("»: ") + reason));
    QVERIFY(result.Entries.isEmpty() && result.CopyList().isEmpty() && !result.NonEmpty);
}

// Root reads any file whatever its mode, so the reading is done by an unprivileged child.
void TestPlaylist::unreadableFile()
{
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    const QByteArray name = root + "/p.m3u";
    QVERIFY(WriteFile(name, "a.mp3\n"));
    QCOMPARE(::chmod(name.constData(), 0), 0);
    QCOMPARE(::chmod(root.constData(), 0755), 0);
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const QByteArray error = ReadPlaylist(name).Error.toUtf8();
        ::_exit(::write(pipeFds[1], error.constData(), size_t(error.size())) == error.size() ? 0
                                                                                             : 4);
    }
    ::close(pipeFds[1]);
    QByteArray error;
    char buffer[1024];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, got);
    ::close(pipeFds[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(QString::fromUtf8(error),
             QString(QStringLiteral("Не удалось открыть файл «") + TestPathText(name) +
                     QStringLiteral("»: нет доступа")));
}

// The fuzzer's seeds and every input it once failed on, read back with the promises that must
// always hold.
void TestPlaylist::fuzzRegressions()
{
    const QDir inputs(qEnvironmentVariable("LISTHAULER_TEST_DATA") + QStringLiteral("/fuzz"));
    const QStringList names = inputs.entryList(QDir::Files);
    QVERIFY2(!names.isEmpty(), qPrintable(inputs.path()));
    for (const QString &name : names) {
        const QByteArray path = TestPathBytes(inputs.filePath(name));
        const PlaylistReadResult result = ReadPlaylist(path);
        if (!result.Opened) { // XML that is no playlist, the one regular file not opened
            QCOMPARE(result.Error, NotAPlaylistText(path));
            continue;
        }
        QByteArray copyList;
        for (const PlaylistEntry &entry : result.Entries) {
            if (!entry.Present)
                continue;
            QVERIFY2(!entry.Location.contains('\0'), qPrintable(name));
            copyList.append(entry.Location).append('\0');
        }
        QCOMPARE(result.CopyList(), copyList);
        QFile file(inputs.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        CheckBlockSizes(file.readAll(), result);
        CompareWithSerialReading(path, result);
    }
}

// The format readers need no file: a device in memory serves as well.
void TestPlaylist::parsesFromADevice()
{
    QByteArray bytes("\xEF\xBB\xBF[playlist]\r\nFile2=b.mp3\r\nFile1=a.mp3\r\nTitle1=A");
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const QList<ParsedEntry> entries = PlaylistParser::Parse(buffer);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].Title, QByteArray("A"));
    QCOMPARE(entries[0].Path, QByteArray("a.mp3"));
    QCOMPARE(entries[1].Title, QByteArray("b.mp3"));
}

void TestPlaylist::durations_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("extinf seconds")
        << QByteArray("#EXTM3U\n#EXTINF:215,A\na\n#EXTINF:0,B\nb\n") << QList<int>{215, 0};
    QTest::newRow("extinf unknown")
        << QByteArray("#EXTINF:-1,A\na\n#EXTINF:abc,B\nb\nc\n") << QList<int>{-1, -1, -1};
    QTest::newRow("extinf fraction and attributes")
        << QByteArray("#EXTINF:12.6 tvg-id=\"x\",A\na\n#EXTINF: 7,B\nb\n") << QList<int>{13, 7};
    QTest::newRow("duration does not carry over")
        << QByteArray("#EXTINF:5,A\na\nb\n") << QList<int>{5, -1};
    QTest::newRow("pls lengths")
        << QByteArray("[playlist]\nFile1=a\nLength1=180\nFile2=b\nLength2=-1\nFile3=c\n")
        << QList<int>{180, -1, -1};
}

void TestPlaylist::durations()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, expected);
    QList<int> got;
    for (const ParsedEntry &entry : PlaylistParser::Parse(QByteArrayView(content)))
        got.append(entry.Duration);
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestPlaylist)
#include "tst_playlist.moc"
