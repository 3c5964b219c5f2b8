// XSPF, WPL and ASX over real-looking files in a temporary folder: the entries, titles,
// presence and durations each gives, formats told by content, damaged and hostile files.
#include "playlist/PlaylistParser.h"
#include "playlist/PlaylistReader.h"
#include "tests/TestSystem.h"
#include "tests/playlist/PlaylistFixtures.h"
#include "tests/playlist/SerialReading.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// AddressSanitizer keeps freed memory in quarantine, so the growth it shows is not the reader's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Under AddressSanitizer, detected through GCC's __SANITIZE_ADDRESS__ or Clang's __has_feature,
// boundedMemory still prints the growth but does not check it against the limit.
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif
#else
// Without a sanitizer, or on a compiler lacking __has_feature, the growth is both printed and
// checked.
constexpr bool kMemoryMeasurable = true;
#endif

// Creates the folders and audio files that the playlists point to under the temporary root. The
// Cyrillic name and the name with "&" test decoding, and entries count as present only when these
// files exist.
void MakeTree(const QByteArray &root)
{
    MakeFiles(root, {"sub", "lists"},
              {"a.mp3", "b.mp3", "b c.mp3", "sub/b.mp3", "Песня.mp3", "x&y.ogg"});
}

// The same bytes fed in blocks of other sizes give the same entries and the same fault.
void CheckBlockSizes(const QByteArray &bytes, const PlaylistReadResult &read)
{
    // Feeds the bytes straight into PlaylistParser in blocks of 1, 2, 3, 7 and 4096 bytes. A block
    // size of 1 splits every tag, entity and multi-byte character across Feed calls. The last
    // block is cut short: for 10 bytes at size 4096, sliced(0, min(4096, 10)) takes all 10.
    for (qsizetype blockSize : {1, 2, 3, 7, 4096}) {
        PlaylistParser parser;
        for (qsizetype i = 0; i < bytes.size(); i += blockSize)
            parser.Feed(QByteArrayView(bytes).sliced(i, std::min(blockSize, bytes.size() - i)));
        const QList<ParsedEntry> parsed = parser.Finish();
        // NotAPlaylist must agree with the reader's Opened flag, and a Fault with a non-empty
        // Warning. The fault's line number must be the one quoted in the warning.
        QCOMPARE(parser.NotAPlaylist(), !read.Opened);
        QCOMPARE(parser.Fault().has_value(), !read.Warning.isEmpty());
        if (parser.Fault())
            QVERIFY(read.Warning.contains(QStringLiteral("(строка %1)").arg(parser.Fault()->Line)));
        QCOMPARE(parsed.size(), read.Entries.size());
        for (qsizetype i = 0; i < parsed.size(); ++i) {
            QCOMPARE(parsed[i].Title, read.Entries[i].Title);
            QCOMPARE(parsed[i].Path, read.Entries[i].Path);
            QCOMPARE(parsed[i].Duration, read.Entries[i].Duration);
        }
    }
}

QByteArray BillionLaughs(const QByteArray &root)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [\n<!ENTITY l0 \"lol\">\n";
    for (int i = 1; i <= 9; ++i)
        text += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">\n";
    return text + "]>\n<" + root + "><trackList><track><location>&l9;</location></track>" +
           "</trackList></" + root + ">\n";
}

const QByteArray kXspfHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
                             "  <trackList>\n";

} // namespace

class TestXmlPlaylists : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void notAPlaylist_data();
    void notAPlaylist();
    void boundedMemory_data();
    void boundedMemory();
};

// The kRoot marker in content and copyList is replaced by the temporary root. In the expected
// text, "+" marks entries whose files exist in the tree and "-" the rest, and a duration in
// seconds appears only when known.
void TestXmlPlaylists::read_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("copyList");
    QTest::addColumn<QString>("warning"); // what the warning says after the line; "" none

    // Creator and title are joined as "Artist - Song", and the title inside extension is ignored.
    // The duration in milliseconds is rounded: 215500 gives 216 and 999 gives 1. Of two locations
    // the first is used, a lone creator does not become the title, and the file under /nowhere is
    // absent.
    QTest::newRow("xspf as vlc writes it")
        << QByteArray("p.xspf")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<playlist xmlns=\"http://xspf.org/ns/0/\" "
                      "xmlns:vlc=\"http://www.videolan.org/vlc/playlist/ns/0/\" version=\"1\">\n"
                      "\t<title>Плейлист</title>\n\t<trackList>\n"
                      "\t\t<track>\n\t\t\t<location>file://@/b%20c.mp3</location>\n"
                      "\t\t\t<title>Song</title>\n\t\t\t<creator>Artist</creator>\n"
                      "\t\t\t<duration>215500</duration>\n"
                      "\t\t\t<extension application=\"http://www.videolan.org/vlc/playlist/0\">\n"
                      "\t\t\t\t<vlc:id>0</vlc:id><title>not the track's</title>\n"
                      "\t\t\t</extension>\n\t\t</track>\n"
                      "\t\t<track><location>file://@/%D0%9F%D0%B5%D1%81%D0%BD%D1%8F.mp3</location>"
                      "<title>Песня</title><duration>999</duration></track>\n"
                      "\t\t<track><location>file://localhost@/a.mp3</location>"
                      "<location>file://@/b.mp3</location><creator>Only creator</creator></track>\n"
                      "\t\t<track><location>file:///nowhere/%D0%9F.mp3</location></track>\n"
                      "\t</trackList>\n</playlist>\n")
        << QByteArray("+ Artist - Song | file://@/b%20c.mp3 | 216\n"
                      "+ Песня | file://@/%D0%9F%D0%B5%D1%81%D0%BD%D1%8F.mp3 | 1\n"
                      "+ a.mp3 | file://localhost@/a.mp3\n"
                      "- П.mp3 | file:///nowhere/%D0%9F.mp3\n")
        << CopyOf({"@/b c.mp3", "@/Песня.mp3", "@/a.mp3"}) << QString();
    // Locations are percent-decoded and trimmed, and a backslash also separates folders. An empty
    // title falls back to the file name, and an empty first location gives way to the second.
    // Tracks without a location or with only a blank one give no entry, and "abc" gives no
    // duration.
    QTest::newRow("xspf, relative locations are uri references")
        << QByteArray("p.xspf")
        << QByteArray("<playlist version=\"1\"><trackList>\n"
                      "<track><location>x%26y.ogg</location></track>\n"
                      "<track><location>\n  b%20c.mp3 \n</location><title> Two </title></track>\n"
                      "<track><location>sub\\b.mp3</location></track>\n"
                      "<track><location>sub/%62.mp3</location><title></title></track>\n"
                      "<track><location></location><location>a.mp3</location></track>\n"
                      "<track><title>No location</title></track>\n"
                      "<track><location> </location></track>\n"
                      "<track><location>none%20here.mp3</location>"
                      "<duration>abc</duration></track>\n"
                      "</trackList></playlist>")
        << QByteArray("+ x&y.ogg | x%26y.ogg\n+ Two | b%20c.mp3\n+ b.mp3 | sub\\b.mp3\n"
                      "+ b.mp3 | sub/%62.mp3\n+ a.mp3 | a.mp3\n- none here.mp3 | none%20here.mp3\n")
        << CopyOf({"@/x&y.ogg", "@/b c.mp3", "@/sub/b.mp3", "@/sub/b.mp3", "@/a.mp3"}) << QString();
    // Network addresses give absent entries titled by their last path segment, and none reach the
    // copy list.
    QTest::newRow("xspf, streams")
        << QByteArray("p.xspf")
        << QByteArray(kXspfHead + "<track><location>http://radio.example/a%20b.mp3</location>"
                                  "<title>Radio</title></track>\n"
                                  "<track><location>https://h.example/s/x.ogg</location></track>\n"
                                  "<track><location>mms://h.example/live</location></track>\n"
                                  "<track><location>rtsp://h.example/y</location></track>\n"
                                  "</trackList></playlist>")
        << QByteArray("- Radio | http://radio.example/a%20b.mp3\n"
                      "- x.ogg | https://h.example/s/x.ogg\n- live | mms://h.example/live\n"
                      "- y | rtsp://h.example/y\n")
        << QByteArray() << QString();
    // Predefined and numeric character references are decoded, and CDATA is taken literally, so
    // "<b>" stays text.
    QTest::newRow("xspf, entities and cdata")
        << QByteArray("p.xspf")
        << QByteArray(kXspfHead + "<track><location>x&amp;y.ogg</location>"
                                  "<title>Rock &amp; Roll &#1055;&#x0435;&lt;&gt;</title></track>\n"
                                  "<track><location><![CDATA[@/b c.mp3]]></location>"
                                  "<title><![CDATA[A <b> & C]]></title></track>\n"
                                  "</trackList></playlist>")
        << QByteArray("+ Rock & Roll Пе<> | x&y.ogg\n+ A <b> & C | @/b c.mp3\n")
        << CopyOf({"@/x&y.ogg", "@/b c.mp3"}) << QString();
    // Elements are matched by namespace URI, not prefix. The title in another namespace is
    // ignored, so the file name becomes the title.
    QTest::newRow("xspf with a namespace prefix")
        << QByteArray("p.xspf")
        << QByteArray("<x:playlist xmlns:x=\"http://xspf.org/ns/0/\"><x:trackList><x:track>"
                      "<x:location>a.mp3</x:location><title xmlns=\"urn:other\">No</title>"
                      "</x:track></x:trackList></x:playlist>")
        << QByteArray("+ a.mp3 | a.mp3\n") << CopyOf({"@/a.mp3"}) << QString();
    // The content, not the .m3u extension, decides the format, even behind a BOM, blank CRLF
    // lines, a declaration and a comment.
    QTest::newRow("xspf in a .m3u file, after a bom, blank lines and a comment")
        << QByteArray("p.m3u")
        << QByteArray("\xEF\xBB\xBF\r\n\r\n<?xml version=\"1.0\"?>\r\n<!-- saved -->\r\n"
                      "<playlist xmlns=\"http://xspf.org/ns/0/\"><trackList>"
                      "<track><location>a.mp3</location></track></trackList></playlist>\r\n")
        << QByteArray("+ a.mp3 | a.mp3\n") << CopyOf({"@/a.mp3"}) << QString();
    // UTF-16 input must keep the emoji, which takes a surrogate pair.
    QTest::newRow("xspf in utf-16")
        << QByteArray("p.xspf")
        << Utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<playlist>"
                                "<trackList><track><location>%D0%9F%D0%B5%D1%81%D0%BD%D1%8F.mp3"
                                "</location><title>Песня 🎵</title></track></trackList>"
                                "</playlist>"))
        << QByteArray("+ Песня 🎵 | %D0%9F%D0%B5%D1%81%D0%BD%D1%8F.mp3\n") << CopyOf({"@/Песня.mp3"})
        << QString();
    // The declared encoding is applied to both the location and the title.
    QTest::newRow("xspf declared windows-1251")
        << QByteArray("p.xspf")
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<playlist><trackList>"
                      "<track><location>\xcf\xe5\xf1\xed\xff.mp3</location>"
                      "<title>\xcf\xe5\xf1\xed\xff</title></track></trackList></playlist>")
        << QByteArray("+ Песня | Песня.mp3\n") << CopyOf({"@/Песня.mp3"}) << QString();
    // An empty trackList is still opened, with no entries and no warning.
    QTest::newRow("xspf, empty track list")
        << QByteArray("p.xspf") << QByteArray(kXspfHead + "</trackList>\n</playlist>\n")
        << QByteArray() << QByteArray() << QString();
    // A DOCTYPE with a SYSTEM identifier is expected to be read without any warning.
    QTest::newRow("xspf, an external entity is never loaded")
        << QByteArray("p.xspf")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE playlist SYSTEM \"file:///etc/x.dtd\">\n"
                      "<playlist><trackList><track><location>a.mp3</location></track>"
                      "</trackList></playlist>")
        << QByteArray("+ a.mp3 | a.mp3\n") << CopyOf({"@/a.mp3"}) << QString();

    // The entries before the break are kept, and the track whose location was cut off gives none.
    QTest::newRow("xspf, truncated inside a location")
        << QByteArray("p.xspf")
        << QByteArray(kXspfHead + "<track><location>a.mp3</location></track>\n"
                                  "<track><location>b.mp3</location><title>B</title></track>\n"
                                  "<track><location>sub/b.m")
        << QByteArray("+ a.mp3 | a.mp3\n+ B | b.mp3\n") << CopyOf({"@/a.mp3", "@/b.mp3"})
        << QStringLiteral("6): файл обрывается, элемент «location» не закрыт");
    // A track with a complete location is kept even though its title never closes, and its file
    // name stands in as the title.
    QTest::newRow("xspf, truncated after a complete location")
        << QByteArray("p.xspf")
        << QByteArray(kXspfHead + "<track><location>a.mp3</location></track>\n"
                                  "<track><location>b.mp3</location><title>B")
        << QByteArray("+ a.mp3 | a.mp3\n+ b.mp3 | b.mp3\n") << CopyOf({"@/a.mp3", "@/b.mp3"})
        << QStringLiteral("5): файл обрывается, элемент «title» не закрыт");
    QTest::newRow("xspf, a bare ampersand")
        << QByteArray("p.xspf")
        << QByteArray(kXspfHead + "<track><location>a.mp3</location></track>\n"
                                  "<track><location>x&y.ogg</location></track>\n"
                                  "<track><location>b.mp3</location></track>\n"
                                  "</trackList></playlist>")
        << QByteArray("+ a.mp3 | a.mp3\n") << CopyOf({"@/a.mp3"})
        << QStringLiteral("5): знак «&» не начинает ссылку на символ (в XML он пишется «&amp;»)");
    QTest::newRow("xspf, a tag left open")
        << QByteArray("p.xspf")
        << QByteArray(kXspfHead + "<track><location>a.mp3</location></track>\n"
                                  "<track><location>b.mp3</track>\n</trackList></playlist>")
        << QByteArray("+ a.mp3 | a.mp3\n") << CopyOf({"@/a.mp3"})
        << QStringLiteral("5): закрывающий тег не подходит к открытому элементу «location»");
    // Entity declarations are refused, so no entries are read.
    QTest::newRow("xspf, billion laughs")
        << QByteArray("p.xspf") << BillionLaughs("playlist") << QByteArray() << QByteArray()
        << QStringLiteral("13): объявления сущностей XML в списке воспроизведения не допускаются");
    QTest::newRow("xspf, garbage after the end")
        << QByteArray("p.xspf")
        << QByteArray(kXspfHead + "<track><location>a.mp3</location></track>\n"
                                  "</trackList></playlist>\n<playlist/>\n")
        << QByteArray("+ a.mp3 | a.mp3\n") << CopyOf({"@/a.mp3"})
        << QStringLiteral("6): после конца списка идёт лишний текст");
    // With no declared encoding, a location whose bytes are not valid UTF-8 is still matched to
    // the Cyrillic file in the tree.
    QTest::newRow("xspf, windows-1251 bytes in utf-8")
        << QByteArray("p.xspf")
        << QByteArray("<playlist><trackList><track><location>a.mp3</location>"
                      "<title>Песня</title></track>\n"
                      "<track><location>\xcf\xe5\xf1\xed\xff.mp3</location></track>"
                      "</trackList></playlist>")
        << QByteArray("+ Песня | a.mp3\n+ Песня.mp3 | Песня.mp3\n")
        << CopyOf({"@/a.mp3", "@/Песня.mp3"}) << QString();

    // Only media under body count, so the one in head is ignored. Paths are taken relative to the
    // "lists" folder, and empty or missing src is skipped. The src is trimmed and &amp; decoded,
    // but %20 is not decoded, so "b%20c.mp3" is absent.
    QTest::newRow("wpl as windows media player writes it")
        << QByteArray("lists/p.wpl")
        << QByteArray("<?wpl version=\"1.0\"?>\r\n<smil>\r\n    <head>\r\n"
                      "        <meta name=\"Generator\" content=\"Microsoft Windows Media Player "
                      "-- 12.0.19041.3636\"/>\r\n        <title>Моё</title>\r\n"
                      "        <media src=\"..\\a.mp3\"/>\r\n    </head>\r\n    <body>\r\n"
                      "        <media src=\"..\\b.mp3\"/>\r\n        <seq>\r\n"
                      "            <media src=\"..\\sub\\b.mp3\" tid=\"{0E1A}\"/>\r\n"
                      "            <media src=\"..\\Песня.mp3\"/>\r\n"
                      "            <media src=\"..\\none.mp3\"/>\r\n"
                      "            <media src=\"\"/>\r\n            <media/>\r\n"
                      "            <media src=\"http://radio.example/live\"/>\r\n"
                      "            <media src=\" ..\\x&amp;y.ogg \"/>\r\n"
                      "            <media src=\"..\\b%20c.mp3\"/>\r\n"
                      "        </seq>\r\n    </body>\r\n</smil>\r\n")
        << QByteArray("+ b.mp3 | ..\\sub\\b.mp3\n+ Песня.mp3 | ..\\Песня.mp3\n"
                      "- none.mp3 | ..\\none.mp3\n- live | http://radio.example/live\n"
                      "+ x&y.ogg | ..\\x&y.ogg\n- b%20c.mp3 | ..\\b%20c.mp3\n")
        << CopyOf({"@/sub/b.mp3", "@/Песня.mp3", "@/x&y.ogg"}) << QString();
    QTest::newRow("wpl, truncated")
        << QByteArray("p.wpl")
        << QByteArray("<?wpl version=\"1.0\"?>\n<smil><body><seq>\n<media src=\"a.mp3\"/>\n"
                      "<media src=\"b.mp3\"/>\n<media src=\"sub/b")
        << QByteArray("+ a.mp3 | a.mp3\n+ b.mp3 | b.mp3\n") << CopyOf({"@/a.mp3", "@/b.mp3"})
        << QStringLiteral("5): файл обрывается, элемент «seq» не закрыт");

    // Element and attribute names match in any case, and only an entry's first Ref counts. Author
    // is not joined to the title. "00:03:25.50" gives 206, since 205.5 rounds up, and "1:05" gives
    // 65. The entry inside Repeat is listed once, EntryRef gives an absent entry, a bare "&" in
    // href passes, and an entry without a ref is dropped.
    QTest::newRow("asx as players write it")
        << QByteArray("p.asx")
        << QByteArray("<ASX version=\"3.0\">\r\n  <TITLE>Радио</TITLE>\r\n  <Entry>\r\n"
                      "    <Title>Первая</Title>\r\n    <Author>A</Author>\r\n"
                      "    <Ref href=\"a.mp3\"/>\r\n    <Ref href=\"b.mp3\"/>\r\n"
                      "    <Duration value=\"00:03:25.50\"/>\r\n  </ENTRY>\r\n"
                      "  <entry><ref HREF = \"file://@/b%20c.mp3\" ></entry>\r\n"
                      "  <Repeat count=\"2\"><Entry><Ref href=\"sub\\b.mp3\"/>"
                      "<DURATION VALUE=\"1:05\"/></Entry></Repeat>\r\n"
                      "  <EntryRef href=\"http://radio.example/list.asx\"/>\r\n"
                      "  <entry><ref href=\"http://radio.example/a?x=1&y=2\"/>"
                      "<title>Stream &amp; more &#1055;</title></entry>\r\n"
                      "  <entry><title>No ref</title></entry>\r\n</ASX>\r\n")
        << QByteArray("+ Первая | a.mp3 | 206\n+ b c.mp3 | file://@/b%20c.mp3\n"
                      "+ b.mp3 | sub\\b.mp3 | 65\n- list.asx | http://radio.example/list.asx\n"
                      "- Stream & more П | http://radio.example/a?x=1&y=2\n")
        << CopyOf({"@/a.mp3", "@/b c.mp3", "@/sub/b.mp3"}) << QString();
    // The raw title and path bytes are kept as they are in the file, yet the copy list still finds
    // the Cyrillic file in the tree.
    QTest::newRow("asx in windows-1251")
        << QByteArray("p.asx")
        << QByteArray("<asx version=\"3.0\"><entry><title>\xcf\xe5\xf1\xed\xff</title>"
                      "<ref href=\"\xcf\xe5\xf1\xed\xff.mp3\"></entry></asx>")
        << QByteArray("+ \xcf\xe5\xf1\xed\xff | \xcf\xe5\xf1\xed\xff.mp3\n")
        << CopyOf({"@/Песня.mp3"}) << QString();
    // ASX is read leniently: unclosed elements, single or no quotes, and a quote that never closes
    // are all accepted, titles are trimmed, and no warning is given.
    QTest::newRow("asx with nothing closed")
        << QByteArray("p.asx")
        << QByteArray("<asx>\n<entry>\n<title>One\n<ref href='a.mp3'>\n<entry>\n"
                      "<ref href=b.mp3/>\n<entry><ref href=\"sub/b.mp3 />")
        << QByteArray("+ One | a.mp3\n+ b.mp3 | b.mp3\n+ b.mp3 | sub/b.mp3\n")
        << CopyOf({"@/a.mp3", "@/b.mp3", "@/sub/b.mp3"}) << QString();
    // Comments are skipped, including the empty "<!---->". A title after the first ref still
    // applies, and the entry's second ref is ignored.
    QTest::newRow("asx after a declaration and a comment")
        << QByteArray("p.asx")
        << QByteArray("<?xml version=\"1.0\"?>\n<!-- <entry><ref href=\"b.mp3\"/></entry> -->\n"
                      "<Asx><!----><entry><ref href=\"a.mp3\"/><!-- <title>x</title> -->"
                      "<title>T</title><ref href=\"b.mp3\"/></entry></asx>")
        << QByteArray("+ T | a.mp3\n") << CopyOf({"@/a.mp3"}) << QString();
    // M3U content in an .asx file is read as M3U.
    QTest::newRow("an .asx file that is m3u")
        << QByteArray("p.asx") << QByteArray("#EXTM3U\n#EXTINF:5,T\na.mp3\n")
        << QByteArray("+ T | a.mp3 | 5\n") << CopyOf({"@/a.mp3"}) << QString();
    // An empty or blank file is opened with no entries and no warning, rather than refused.
    QTest::newRow("an empty .xspf file")
        << QByteArray("p.xspf") << QByteArray() << QByteArray() << QByteArray() << QString();
    QTest::newRow("a blank .wpl file") << QByteArray("p.wpl") << QByteArray("\r\n \n")
                                       << QByteArray() << QByteArray() << QString();
}

void TestXmlPlaylists::read()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, copyList);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = TestPathBytes(dir.path());
    MakeTree(root);
    // The same substitution is applied to copyList below, so paths in the file and in the copy
    // list agree.
    const QByteArray bytes = QByteArray(content).replace(kRoot, root);
    const QByteArray path = root + '/' + name;
    QVERIFY(WriteFile(path, bytes));

    const PlaylistReadResult result = ReadPlaylist(path);
    QVERIFY(result.Opened);
    QCOMPARE(result.Error, QString());
    // Describe formats the entries relative to root, so the expected text stays independent of the
    // temporary folder.
    QCOMPARE(Describe(result.Entries, root, true), expected);
    QCOMPARE(result.CopyList(), QByteArray(copyList).replace(kRoot, root));
    // The result must also match what serial reading of the same path gives.
    CompareWithSerialReading(path, result);
    if (warning.isEmpty())
        QCOMPARE(result.Warning, QString());
    else
        QCOMPARE(result.Warning, QStringLiteral("Файл «") + TestPathText(path) +
                                     QStringLiteral("» повреждён (строка ") + warning +
                                     QStringLiteral(". Показаны записи до этого места."));
    // The parser fed in small blocks must give the same entries and the same fault as the reader.
    CheckBlockSizes(bytes, result);
}

// Each row is written as .xspf and must be refused. HTML, RSS, a playlist in a foreign namespace,
// upper-case SMIL, a bare declaration, an endless comment and the entity bomb under another root
// are all expected to be refused.
void TestXmlPlaylists::notAPlaylist_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("html") << QByteArray("<!DOCTYPE html>\n<html><body>a.mp3</body></html>\n");
    QTest::newRow("rss feed") << QByteArray("<?xml version=\"1.0\"?>\n<rss version=\"2.0\">"
                                            "<channel><item><enclosure url=\"a.mp3\"/></item>"
                                            "</channel></rss>\n");
    QTest::newRow("playlist of another namespace")
        << QByteArray("<playlist xmlns=\"urn:example:other\"><trackList><track>"
                      "<location>a.mp3</location></track></trackList></playlist>");
    QTest::newRow("smil in upper case") << QByteArray("<SMIL><body><seq><media src=\"a.mp3\"/>");
    QTest::newRow("a declaration and nothing else") << QByteArray("<?xml version=\"1.0\"?>\n");
    QTest::newRow("a comment that never ends") << QByteArray("<!-- a.mp3\n");
    QTest::newRow("billion laughs under another root") << BillionLaughs("lolz");
}

// The file is named, nothing is read from it, and the caller's list stays as it was.
void TestXmlPlaylists::notAPlaylist()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    MakeTree(root);
    const QByteArray path = root + "/p.xspf";
    QVERIFY(WriteFile(path, content));
    const PlaylistReadResult result = ReadPlaylist(path);
    // A refused file leaves Opened false and names its path in Error.
    QVERIFY(!result.Opened);
    QCOMPARE(result.Error, QStringLiteral("Файл «") + TestPathText(path) +
                               QStringLiteral("» не является списком воспроизведения"));
    QVERIFY(result.Entries.isEmpty() && result.CopyList().isEmpty() && result.Warning.isEmpty());
    CheckBlockSizes(content, result);
}

// Each file is head, then unit repeated to about 100 MB, then tail. damaged says whether a warning
// is expected: a huge location, comment or nesting should raise one, while many tracks or one long
// ASX href should not.
void TestXmlPlaylists::boundedMemory_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("unit"); // repeated to the size of the file
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("damaged");
    // Tracks without a location, so that no entry is kept: what grows is the reader's own.
    QTest::newRow("many tracks") << kXspfHead
                                 << QByteArray("<track><title>T</title><duration>1</duration>"
                                               "<extension><x>&amp;</x></extension></track>\n")
                                 << QByteArray("</trackList></playlist>\n") << false;
    QTest::newRow("one long location")
        << QByteArray(kXspfHead + "<track><location>") << QByteArray(1000, 'x')
        << QByteArray("</location></track></trackList></playlist>") << true;
    QTest::newRow("one long comment")
        << QByteArray(kXspfHead + "<!--") << QByteArray(1000, '-') << QByteArray("-->") << true;
    // With an empty tail, about 100 MB of nested extension elements are never closed.
    QTest::newRow("deep nesting") << kXspfHead << QByteArray("<extension>") << QByteArray() << true;
    QTest::newRow("asx, one long tag") << QByteArray("<asx><entry><ref href=\"")
                                       << QByteArray(1000, 'x') << QByteArray("\">") << false;
}

// A 100 MB file is read in a child, which then reports how much memory it grew by; the
// parent only waits, so the figure is the reader's alone.
void TestXmlPlaylists::boundedMemory()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, unit);
    QFETCH(QByteArray, tail);
    QFETCH(bool, damaged);
    // A 100 MB file is allowed to raise the peak resident size by less than 64 MiB.
    constexpr qint64 fileBytes = 100LL * 1000 * 1000;
    constexpr long limitKib = 64 * 1024;
    QTemporaryDir dir;
    const QByteArray path = TestPathBytes(dir.filePath(QStringLiteral("big.xspf")));
    {
        QFile file(TestPathText(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(head) == head.size());
        // The unit is repeated to about 1 MiB per write: a 1000-byte unit gives 1048 copies, and
        // the 11-byte "<extension>" gives 95325. The max with 1 covers units larger than 1 MiB.
        const qsizetype copies = std::max<qsizetype>(1, (1 << 20) / unit.size());
        const QByteArray block = unit.repeated(copies);
        // Only whole blocks are written, so the file can pass 100 MB by up to one block.
        for (qint64 written = 0; written < fileBytes; written += block.size())
            QVERIFY(file.write(block) == block.size());
        QVERIFY(file.write(tail) == tail.size());
    }
    // The pipe is made before fork, so the child can send its report to the parent.
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    // The child measures ru_maxrss, the peak resident size in kilobytes on Linux, before and after
    // the read. It sends the rise together with Opened and whether a warning came.
    if (child == 0) {
        ::close(pipeFds[0]);
        struct rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        const PlaylistReadResult result = ReadPlaylist(path);
        struct rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        // _exit ends the forked copy without running exit handlers, and the child exits with 0
        // only when the whole report was written.
        const long report[3] = {after.ru_maxrss - before.ru_maxrss, long(result.Opened),
                                long(!result.Warning.isEmpty())};
        ::_exit(::write(pipeFds[1], report, sizeof report) == sizeof report ? 0 : 1);
    }
    ::close(pipeFds[1]);
    // The parent closes its write end first, so read returns short if the child dies. The -1 then
    // stays in the report, and got is false.
    long report[3] = {-1, 0, 0};
    const bool got = ::read(pipeFds[0], report, sizeof report) == sizeof report;
    ::close(pipeFds[0]);
    int status = 0;
    // Waiting reaps the child, which must have exited normally with code 0 after sending a full
    // report.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0 && got);
    // The file must open, and a warning must appear exactly when the row expects damage.
    QVERIFY(report[1]);
    QCOMPARE(bool(report[2]), damaged);
    qInfo("the reader grew by %ld KiB", report[0]);
    // The growth is always printed but is checked only when no sanitizer is present.
    if (kMemoryMeasurable)
        QVERIFY2(report[0] < limitKib, qPrintable(QStringLiteral("grew by %1 KiB").arg(report[0])));
}

// Runs every private slot without a GUI application. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestXmlPlaylists)
#include "tst_xml_playlists.moc"
