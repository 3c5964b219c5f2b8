// The built listhauler-cli `list` command: what it prints, and its exit codes; and what `copy`
// does with a damaged playlist.
#include "tests/TestSystem.h"
#include "tests/cli/CliRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = CliRun;

// `listhauler-cli list` with these arguments.
Run List(const QStringList &arguments)
{
    // Prepends the subcommand so each test passes only the arguments of `list`. An empty argument
    // list yields a bare `list`, which the "nothing" row of wrongUsage relies on.
    return RunCli(QStringList{QStringLiteral("list")} + arguments);
}

} // namespace

// Runs the built CLI as a separate process for each check and compares its stdout bytes, stderr
// text and exit code. Most cases read the folder, the root bytes and the playlist that
// initTestCase prepares, so that slot must run first.
class TestListCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tsvEscapesFields();
    void listsForAPerson();
    void allPresentExitsZero();
    // Each `_data` slot supplies the rows that QTest feeds, one at a time, to the slot of the same
    // name.
    void unreadablePlaylist_data();
    void unreadablePlaylist();
    void wrongUsage_data();
    void wrongUsage();
    void formats_data();
    void formats();
    void declaredWindows1251_data();
    void declaredWindows1251();
    void damagedPlaylist();
    void notAPlaylist();
    void copyDamagedPlaylist();
    void tsvSpansOfTracks();

private:
    // Lives for the whole test object, so files written by one slot stay beside p.m3u for later
    // ones; formats and declaredWindows1251 add their files here.
    QTemporaryDir dir_;
    // The folder as bytes from TestPathBytes, spliced into expected TSV output wherever the
    // resolved absolute path appears.
    QByteArray root_;
    // Set once in initTestCase, and checked by every slot that lists the tab-named file, which
    // skips when it is false.
    bool controlNames_ = false; // the system lets a file name hold a tab or a line break
    QString playlist_;
};

// QTest runs this once before any other slot; a failed QVERIFY here stops the rest of the test
// object.
void TestListCli::initTestCase()
{
    QVERIFY(dir_.isValid());
    root_ = TestPathBytes(dir_.path());
    playlist_ = dir_.filePath(QStringLiteral("p.m3u"));
    // Windows refuses both names; the tests that list these files say so and skip there.
    controlNames_ = WriteFile(dir_.filePath(QStringLiteral("a\tb.mp3")), "x") &&
                    WriteFile(dir_.filePath(QStringLiteral("n\nl\r.mp3")), "x");
    // Three entries: a titled entry whose title holds a backslash and a tab, pointing at the
    // tab-named file; a file URL whose %0A and %0D escapes give the line feed and carriage return
    // in the second file's name; and a bare name with no file behind it.
    QVERIFY(WriteFile(playlist_, "#EXTM3U\n"
                                 "#EXTINF:1,Back\\slash\ttab\n"
                                 "a\tb.mp3\n"
                                 "#EXTINF:2,Песня\n"
                                 "file://" +
                                     root_ +
                                     "/n%0Al%0D.mp3\n"
                                     "missing.mp3\n"));
}

void TestListCli::tsvEscapesFields()
{
    if (!controlNames_)
        QSKIP("the fixtures are files named with a tab and line breaks, which this system refuses "
              "(tst_windows lists Windows paths)");
    const Run run = List({QStringLiteral("--tsv"), playlist_});
    // Each line is the presence flag 1 or 0, the title, the entry as written, and the resolved
    // path.
    QCOMPARE(run.exitCode, 0); // a missing entry is listed, not an error
    QCOMPARE(run.err, QByteArray());
    // A tab, line feed, carriage return or backslash inside a field is written as \t, \n, \r or
    // \\, so no field can split a column or a line. For example, the title Back\slash<TAB>tab
    // becomes Back\\slash\ttab. The URL column keeps %0A as written, while the path column escapes
    // the decoded characters. An entry without #EXTINF is titled by the entry itself.
    QCOMPARE(run.out, QByteArray("1\tBack\\\\slash\\ttab\ta\\tb.mp3\t" + root_ +
                                 "/a\\tb.mp3\n"
                                 "1\tПесня\tfile://" +
                                 root_ + "/n%0Al%0D.mp3\t" + root_ +
                                 "/n\\nl\\r.mp3\n"
                                 "0\tmissing.mp3\tmissing.mp3\t" +
                                 root_ + "/missing.mp3\n"));
}

void TestListCli::listsForAPerson()
{
    if (!controlNames_)
        QSKIP("the fixtures are files named with a tab and line breaks, which this system refuses "
              "(tst_windows lists Windows paths)");
    const Run run = List({playlist_});
    QCOMPARE(run.exitCode, 0);
    // Splitting on '\n' leaves an empty last element after the final line end, which is why five
    // parts stand for four printed lines.
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5); // three entries, the counts, and the final line end
    QVERIFY2(lines[0].startsWith(QStringLiteral("Eсть")), qPrintable(lines[0]));
    // In this form the tab in the title is shown as a space, and the backslash is not doubled.
    QVERIFY(lines[0].contains(QStringLiteral("Back\\slash tab")));
    QVERIFY(lines[1].startsWith(QStringLiteral("Eсть")) &&
            lines[1].contains(QStringLiteral("Песня")));
    QVERIFY(lines[2].startsWith(QStringLiteral("Нет")) &&
            lines[2].contains(QStringLiteral("missing.mp3")));
    // The totals line counts every entry, then the ones whose file does not exist.
    QCOMPARE(lines[3], QStringLiteral("Файлов : 3, несуществующих : 1"));
}

void TestListCli::allPresentExitsZero()
{
    if (!controlNames_)
        QSKIP("the fixtures are files named with a tab and line breaks, which this system refuses "
              "(tst_windows lists Windows paths)");
    const QString path = dir_.filePath(QStringLiteral("present.m3u"));
    // A playlist without an #EXTM3U header and with a single bare line is still read as a
    // playlist.
    QVERIFY(WriteFile(path, "a\tb.mp3\n"));
    const Run run = List({path});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.endsWith("Файлов : 1, несуществующих : 0\n"));
}

void TestListCli::unreadablePlaylist_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QStringLiteral("none.m3u")
                             << QStringLiteral("нет такого файла или каталога");
    // An empty name makes the slot pass the temporary folder itself as the playlist.
    QTest::newRow("folder") << QString() << QStringLiteral("это каталог");
}

void TestListCli::unreadablePlaylist()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString path = name.isEmpty() ? dir_.path() : dir_.filePath(name);
    // Both output forms fail in the same way: exit 1, nothing on stdout, and one stderr line with
    // the path as Shown renders it and the system's reason.
    for (const QStringList &arguments :
         {QStringList{path}, QStringList{QStringLiteral("--tsv"), path}}) {
        const Run run = List(arguments);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(QString::fromUtf8(run.err),
                 QString(QStringLiteral("Не удалось открыть файл «") + Shown(path) +
                         QStringLiteral("»: ") + reason + QLatin1Char('\n')));
    }
}

void TestListCli::wrongUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("only --tsv") << QStringList{QStringLiteral("--tsv")};
    QTest::newRow("two playlists") << QStringList{QStringLiteral("a.m3u"), QStringLiteral("b.m3u")};
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--json"), QStringLiteral("a.m3u")};
}

void TestListCli::wrongUsage()
{
    QFETCH(QStringList, arguments);
    const Run run = List(arguments);
    // Usage errors exit with 2, which keeps them apart from the 1 given for a playlist that cannot
    // be read.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY(run.err.contains("listhauler-cli list [--tsv]"));
}

// The same entry as XSPF, WPL and ASX, whatever the file is called.
void TestListCli::formats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("location"); // in the temporary folder
    // An XSPF location is a URL, so %09 decodes to a tab. The title joins the creator and the
    // title with " - ".
    QTest::newRow("xspf") << QStringLiteral("f.xspf")
                          << QByteArray("<?xml version=\"1.0\"?>\n<playlist version=\"1\" "
                                        "xmlns=\"http://xspf.org/ns/0/\"><trackList><track>"
                                        "<location>a%09b.mp3</location><creator>A</creator>"
                                        "<title>B</title></track></trackList></playlist>\n")
                          << QByteArray("A - B") << QByteArray("a%09b.mp3")
                          << QByteArray("/a\\tb.mp3");
    QTest::newRow("wpl") << QStringLiteral("f.wpl")
                         << QByteArray("<?wpl version=\"1.0\"?>\r\n<smil><head/><body><seq>"
                                       "<media src=\".\\a&#9;b.mp3\"/></seq></body></smil>\r\n")
                         << QByteArray("a\\tb.mp3") << QByteArray(".\\\\a\\tb.mp3")
                         << QByteArray("/a\\tb.mp3");
    // ASX text in a file named .m3u is still read as ASX: the content decides the format, not the
    // extension.
    QTest::newRow("asx named .m3u")
        << QStringLiteral("f.m3u")
        << QByteArray("<ASX version=\"3.0\"><Entry><Title>T</Title>"
                      "<Ref href=\"a&#9;b.mp3\"></Entry></ASX>")
        << QByteArray("T") << QByteArray("a\\tb.mp3") << QByteArray("/a\\tb.mp3");
}

void TestListCli::formats()
{
    if (!controlNames_)
        QSKIP("the fixtures are files named with a tab and line breaks, which this system refuses "
              "(tst_windows lists Windows paths)");
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, location);
    QVERIFY(WriteFile(dir_.filePath(name), content));
    const Run run = List({QStringLiteral("--tsv"), dir_.filePath(name)});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // The location column of a row is appended to root_ to form the expected resolved path.
    QCOMPARE(run.out, "1\t" + title + '\t' + path + '\t' + root_ + location + '\n');
}

void TestListCli::declaredWindows1251_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("title");
    const QByteArray song = "\xcf\xe5\xf1\xed\xff"; // «Песня» in Windows-1251
    QTest::newRow("xspf")
        << QStringLiteral("cp.xspf")
        << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<playlist><trackList><track>"
           "<location>" +
               song + ".mp3</location><title>" + song + "</title></track></trackList></playlist>\n"
        << QStringLiteral("Песня").toUtf8();
    // Without a title element, the title column is the decoded file name. The encoding name is
    // given here with a capital W, and in the next row as cp1251.
    QTest::newRow("wpl, the name in capitals")
        << QStringLiteral("cp.wpl")
        << "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n<smil><body><seq><media src=\"" +
               song + ".mp3\"/></seq></body></smil>\n"
        << QStringLiteral("Песня.mp3").toUtf8();
    QTest::newRow("xspf, cp1251")
        << QStringLiteral("cp2.xspf")
        << "<?xml version=\"1.0\" encoding=\"cp1251\"?>\n<playlist><trackList><track>"
           "<location>" +
               song + ".mp3</location></track></trackList></playlist>\n"
        << QStringLiteral("Песня.mp3").toUtf8();
}

// An XML playlist that declares Windows-1251 is read on every system, by the program's own
// table, not by whatever code pages the system's Qt knows.
void TestListCli::declaredWindows1251()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, title);
    // The decoded entry must name an existing file, or the presence flag would be 0.
    QVERIFY(WriteFile(dir_.filePath(QStringLiteral("Песня.mp3")), "x"));
    QVERIFY(WriteFile(dir_.filePath(name), content));
    const Run run = List({QStringLiteral("--tsv"), dir_.filePath(name)});
    QCOMPARE(QString::fromUtf8(run.err), QString());
    QCOMPARE(run.exitCode, 0);
    // Only the start and the end of the line are compared; the middle of the resolved path is not
    // checked.
    const QByteArray start = "1\t" + title + '\t' + QStringLiteral("Песня.mp3\t").toUtf8();
    QVERIFY2(run.out.startsWith(start) && run.out.endsWith(QStringLiteral("Песня.mp3\n").toUtf8()),
             run.out.constData());
}

// What was read before the fault is listed; the warning goes to stderr, and the exit code says
// that the listing is not the whole playlist.
void TestListCli::damagedPlaylist()
{
    if (!controlNames_)
        QSKIP("the fixtures are files named with a tab and line breaks, which this system refuses "
              "(tst_windows lists Windows paths)");
    const QString path = dir_.filePath(QStringLiteral("damaged.xspf"));
    QVERIFY(WriteFile(path, "<?xml version=\"1.0\"?>\n<playlist><trackList>\n"
                            "<track><location>a%09b.mp3</location></track>\n"
                            "<track><location>missing.mp3</location></track>\n"
                            "<track><location>x & y.mp3</location></track>\n"
                            "</trackList></playlist>\n"));
    const QString warning = QStringLiteral("Файл «") + path +
                            QStringLiteral("» повреждён (строка 5): знак «&» не начинает ссылку "
                                           "на символ (в XML он пишется «&amp;»). Показаны записи "
                                           "до этого места.\n");
    const Run tsv = List({QStringLiteral("--tsv"), path});
    QCOMPARE(tsv.exitCode, 1);
    QCOMPARE(QString::fromUtf8(tsv.err), warning);
    // Only the two tracks before the fault are listed, and the exit code is still 1.
    QCOMPARE(tsv.out, "1\ta\\tb.mp3\ta%09b.mp3\t" + root_ +
                          "/a\\tb.mp3\n0\tmissing.mp3\t"
                          "missing.mp3\t" +
                          root_ + "/missing.mp3\n");
    const Run person = List({path});
    QCOMPARE(person.exitCode, 1);
    QCOMPARE(QString::fromUtf8(person.err), warning);
    // The totals reflect only what was read: 2 files, 1 of them missing.
    QVERIFY(person.out.endsWith("Файлов : 2, несуществующих : 1\n"));
}

void TestListCli::notAPlaylist()
{
    const QString path = dir_.filePath(QStringLiteral("feed.xml"));
    // This is well-formed XML with no playlist root, so it is rejected as not a playlist rather
    // than reported as damaged.
    QVERIFY(WriteFile(path, "<?xml version=\"1.0\"?>\n<rss><channel/></rss>\n"));
    const Run run = List({path});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("Файл «") + Shown(path) +
                 QStringLiteral("» не является списком воспроизведения\n"));
}

// copy takes a damaged playlist as the window does: what was read is copied, the warning comes
// first, and the exit code is 1 because the playlist was not copied whole.
void TestListCli::copyDamagedPlaylist()
{
    if (!controlNames_)
        QSKIP("the fixtures are files named with a tab and line breaks, which this system refuses "
              "(tst_windows lists Windows paths)");
    const QString path = dir_.filePath(QStringLiteral("cut.wpl"));
    QVERIFY(WriteFile(path, "<smil><body><seq><media src=\"a&#9;b.mp3\"/>\n<media src=\"n"));
    QTemporaryDir target;
    // `copy` takes the playlist and the target folder as its two positional arguments.
    const Run run = RunCli({QStringLiteral("copy"), path, target.path()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.err.startsWith(
            QStringLiteral("Файл «%1» повреждён (строка 2): файл обрывается").arg(path).toUtf8()),
        run.err.constData());
    // The first entry's &#9; decodes to a real tab in the copied file's name.
    QVERIFY(QFile::exists(target.filePath(QStringLiteral("a\tb.mp3"))));
    QVERIFY(run.out.contains("Скопировано: 1,"));
}

// A list with tracks of an album image: a fifth column with each track's span in its image,
// empty for a whole file.
void TestListCli::tsvSpansOfTracks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder as the list shows it: the system's own separators, a backslash escaped.
    const QByteArray root = QDir::toNativeSeparators(dir.path()).toUtf8().replace("\\", "\\\\");
    // The separator that joins root and file name, escaped in the same way when it is a backslash.
    const QByteArray sep = QDir::separator() == QLatin1Char('/') ? "/" : "\\\\";
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("album.flac")), "x"));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("a.mp3")), "x"));
    // Track 01 begins at 00:00:00. Track 02 has INDEX 00 at 03:58:10 and INDEX 01 at 04:00:20.
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("album.cue")),
                      "FILE \"album.flac\" WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\n"
                      "TRACK 02 AUDIO\r\nINDEX 00 03:58:10\r\nINDEX 01 04:00:20\r\n"));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("p.m3u")), "a.mp3\nalbum.cue\n"));
    const Run run = List({QStringLiteral("--tsv"), dir.filePath(QStringLiteral("p.m3u"))});
    QCOMPARE(run.exitCode, 0);
    // A whole file ends with a tab and an empty fifth column. Each cue track gets its own line,
    // with album.cue as the entry and album.flac as the resolved path. Track 01 runs to track 02's
    // INDEX 01, 04:00:20, so the gap from 03:58:10 stays in track 01. The last track has an open
    // end, 04:00:20-.
    QCOMPARE(run.out, "1\ta.mp3\ta.mp3\t" + root + sep + "a.mp3\t\n" +
                          "1\t\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01\talbum.cue\t" + root + sep +
                          "album.flac\t00:00:00-04:00:20\n" +
                          "1\t\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 02\talbum.cue\t" + root + sep +
                          "album.flac\t04:00:20-\n");
}

// Builds the test's main function without a GUI application object, so the tests run headless.
QTEST_GUILESS_MAIN(TestListCli)
#include "tst_listcli.moc"
