// The playlist that a copy leaves beside its files: its bytes in both forms, its name, the
// numbered names, which entries it lists, the refusal of what Windows-1251 cannot hold, and
// that the reader reads it back as written.
#include "core/DisplayText.h"
#include "playlist/PlaylistCopy.h"
#include "playlist/PlaylistReader.h"
#include "playlist/PlaylistWriter.h"
#include "tests/TestSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Registers PlaylistForm with Qt's meta-type system so the data slots can use it in
// QTest::addColumn and the test slots can read it back with QFETCH.
Q_DECLARE_METATYPE(PlaylistForm)

namespace {

// Builds a PlaylistEntry whose Path and Location are both the given location, so each test names a
// file once. The duration defaults to -1, which the expected playlists write as "#EXTINF:-1", and
// the entry is present unless told otherwise.
PlaylistEntry Entry(const QByteArray &title, const QByteArray &location, bool present = true,
                    int duration = -1)
{
    PlaylistEntry e;
    e.Title = title;
    e.Path = location;
    e.Location = location;
    e.Present = present;
    e.Duration = duration;
    return e;
}

} // namespace

// Each foo_data/foo slot pair follows QTest's data-driven pattern: the _data slot declares named
// columns and adds rows, and the matching slot runs once per row and fetches those columns by name
// and type.
class TestPlaylistWriter : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a form, the entries as written (title, duration in seconds, file name) and
    // the exact bytes expected. M3U8 rows expect UTF-8 with LF line ends, and the M3U row expects
    // Windows-1251 with CRLF. Each output starts with one #EXTM3U header and has one #EXTINF line
    // before each name.
    void text_data()
    {
        QTest::addColumn<PlaylistForm>("form");
        QTest::addColumn<QList<WrittenEntry>>("entries");
        QTest::addColumn<QByteArray>("bytes");
        // One entry has a known duration (285) and one has an unknown duration (-1), so both reach
        // the #EXTINF line. The Cyrillic title and name let the M3U row check the encoding.
        const QList<WrittenEntry> two = {
            {QStringLiteral("Кино — Группа крови"), 285, "01 - Группа крови.mp3"},
            {QStringLiteral("ДДТ"), -1, "b.mp3"}};
        QTest::newRow("M3U8") << PlaylistForm::M3u8 << two
                              << QByteArray("#EXTM3U\n#EXTINF:285,Кино — Группа крови\n"
                                            "01 - Группа крови.mp3\n#EXTINF:-1,ДДТ\nb.mp3\n");
        QTest::newRow("M3U in Windows-1251")
            << PlaylistForm::M3u << two
            << QByteArray("#EXTM3U\r\n#EXTINF:285,\xca\xe8\xed\xee \x97 \xc3\xf0\xf3\xef\xef\xe0 "
                          "\xea\xf0\xee\xe2\xe8\r\n01 - \xc3\xf0\xf3\xef\xef\xe0 "
                          "\xea\xf0\xee\xe2\xe8.mp3\r\n#EXTINF:-1,\xc4\xc4\xd2\r\nb.mp3\r\n");
        // Each of \n, \r\n and NUL becomes a space, so "a\nb\r\nc\0d" is expected as "a b  c d",
        // with two spaces where \r\n stood. The title therefore stays on its own #EXTINF line.
        QTest::newRow("line breaks and NUL in a title")
            << PlaylistForm::M3u8
            << QList<WrittenEntry>{{QStringLiteral("a\nb\r\nc") + QChar(0) + u'd', 3, "x.mp3"}}
            << QByteArray("#EXTM3U\n#EXTINF:3,a b  c d\nx.mp3\n");
        // The name is expected to be written as "./#1.mp3", so a reader does not take the path
        // line for a comment or directive.
        QTest::newRow("a name that looks like a comment")
            << PlaylistForm::M3u8 << QList<WrittenEntry>{{QStringLiteral("t"), 1, "#1.mp3"}}
            << QByteArray("#EXTM3U\n#EXTINF:1,t\n./#1.mp3\n");
    }
    // PlaylistText is compared byte for byte, so any change in line ends, encoding, header or
    // escaping fails a row.
    void text()
    {
        QFETCH(PlaylistForm, form);
        QFETCH(QList<WrittenEntry>, entries);
        QFETCH(QByteArray, bytes);
        QCOMPARE(PlaylistText(entries, form), bytes);
    }

    // The m3u column says whether Windows-1251 can hold the text. The Russian and Ukrainian
    // letters, guillemets and № are expected to fit. The accented Latin letter and the CJK text
    // are expected not to fit.
    void fitsForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("m3u");
        QTest::newRow("Russian") << QStringLiteral("Ёлка — «Прованс» №1") << true;
        QTest::newRow("Latin-1 accent") << QStringLiteral("Naïve") << false;
        QTest::newRow("Ukrainian") << QStringLiteral("Їжак ґанок") << true;
        QTest::newRow("CJK") << QStringLiteral("東京") << false;
    }
    // M3U8 must accept every row, since UTF-8 holds any text; only the M3U answer varies from row
    // to row.
    void fitsForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, m3u);
        QCOMPARE(FitsForm(text, PlaylistForm::M3u), m3u);
        QVERIFY(FitsForm(text, PlaylistForm::M3u8));
    }

    // The expected name is the playlist's file name without its folder, with its last extension
    // swapped for the form's. So "b.c.m3u8" keeps "b.c". ".list" has nothing before its dot, so it
    // is kept whole and gets ".m3u8" appended.
    void fileName_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<PlaylistForm>("form");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("m3u to m3u8")
            << QByteArray("/home/u/Дорога.m3u") << PlaylistForm::M3u8 << QByteArray("Дорога.m3u8");
        QTest::newRow("pls to m3u")
            << QByteArray("lists/car.pls") << PlaylistForm::M3u << QByteArray("car.m3u");
        QTest::newRow("two dots") << QByteArray("/a/b.c.m3u8") << PlaylistForm::M3u8
                                  << QByteArray("b.c.m3u8");
        QTest::newRow("leading dot")
            << QByteArray("/a/.list") << PlaylistForm::M3u8 << QByteArray(".list.m3u8");
    }
    void fileName()
    {
        QFETCH(QByteArray, playlist);
        QFETCH(PlaylistForm, form);
        QFETCH(QByteArray, name);
        QCOMPARE(PlaylistFileName(playlist, form), name);
    }

    // A device that reads at most so many entries or bytes of a playlist gets several, each
    // within both limits, together the whole list in order.
    void parts_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("maxEntries");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<int>("parts");
        // A zero limit means no limit, so 300 entries stay in one part.
        QTest::newRow("no limit") << 300 << 0 << 0 << 1;
        QTest::newRow("250 entries fit") << 250 << 250 << 0 << 1;
        // One entry over the 250-entry limit forces a second part.
        QTest::newRow("251 entries") << 251 << 250 << 0 << 2;
        // About 300 of these Cyrillic M3U entries exceed 20 KiB, so the byte limit alone splits
        // them into 2 parts.
        QTest::newRow("bytes") << 300 << 0 << 20 * 1024 << 2;
        // At 150 entries a part, 600 entries need 4 parts. The byte limit alone would give 3, so
        // the entry limit decides.
        QTest::newRow("entries tighter than bytes") << 600 << 150 << 20 * 1024 << 4;
        // At 250 entries a part, 600 entries would need 3 parts, which is also what the byte limit
        // needs, and 3 are expected.
        QTest::newRow("bytes tighter than entries") << 600 << 250 << 20 * 1024 << 3;
    }
    void parts()
    {
        QFETCH(int, entries);
        QFETCH(int, maxEntries);
        QFETCH(int, maxBytes);
        QFETCH(int, parts);
        QList<WrittenEntry> written;
        // Each title and name carries its index, so parts that were reordered, dropped or repeated
        // would fail the comparison of the joined text.
        for (int i = 0; i < entries; ++i)
            written.append({QStringLiteral("Исполнитель - Песня номер %1").arg(i), 200,
                            "01/" + QByteArray::number(i) + " - Песня номер.mp3"});
        const QList<QByteArray> made =
            PlaylistParts(written, PlaylistForm::M3u, maxEntries, maxBytes);
        QCOMPARE(made.size(), parts);
        // The joined text starts with one header. Each part's own 9-byte "#EXTM3U\r\n" header is
        // stripped with mid(9) before its body is appended. The result must equal the single-list
        // text, which proves the parts are complete, in order and do not overlap.
        QByteArray joined = "#EXTM3U\r\n";
        for (const QByteArray &part : made) {
            QVERIFY(part.startsWith("#EXTM3U\r\n"));
            if (maxBytes > 0)
                QVERIFY2(part.size() <= maxBytes, qPrintable(QString::number(part.size())));
            if (maxEntries > 0)
                QVERIFY(part.count("#EXTINF") <= maxEntries);
            joined += part.mid(9);
        }
        QCOMPARE(joined, PlaylistText(written, PlaylistForm::M3u));
        // The last part name is "Дорога.m3u" when there is one part. Otherwise it is "Дорога
        // N.m3u", where N is the number of parts, so three parts end with "Дорога 3.m3u". The M3u
        // form replaces the source's ".m3u8".
        QCOMPARE(PlaylistPartNames("/a/Дорога.m3u8", PlaylistForm::M3u, made.size()).last(),
                 parts == 1 ? QByteArray("Дорога.m3u")
                            : "Дорога " + QByteArray::number(parts) + ".m3u");
    }

    // Names in the device's alphabet and length, numbered in its form.
    void deviceNames_data()
    {
        QTest::addColumn<int>("alphabet");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("number");
        QTest::addColumn<QByteArray>("made");
        // The source file "02 Кино - Звезда.mp3" is transliterated. Unnumbered, it keeps its own
        // "02 ".
        QTest::newRow("latin") << 1 << 0 << false << QByteArray("02 Kino - Zvezda.mp3");
        // With numbering, the one entry gets "01". In this row every space and the hyphen become
        // underscores, so " - " turns into "___".
        QTest::newRow("basic, numbered") << 2 << 0 << true << QByteArray("01_Kino___Zvezda.mp3");
        // A length of 12 counts characters, extension included. "01 - Кин.mp3" is exactly 12, even
        // though the three Cyrillic letters take two bytes each in UTF-8.
        QTest::newRow("length, numbered") << 0 << 12 << true << QByteArray("01 - Кин.mp3");
        // With 40 characters allowed, the whole name fits and is left unchanged.
        QTest::newRow("any, long enough") << 0 << 40 << false << QByteArray("02 Кино - Звезда.mp3");
    }
    void deviceNames()
    {
        QFETCH(int, alphabet);
        QFETCH(int, length);
        QFETCH(bool, number);
        QFETCH(QByteArray, made);
        PlaylistCopyOptions options;
        options.Number = number;
        // The row's int is cast straight to NameAlphabet, so the rows depend on the order of that
        // enum's values.
        options.Device.alphabet = NameAlphabet(alphabet);
        options.Device.nameLength = length;
        const PlaylistCopy copy(QList<PlaylistEntry>{Entry("t", "/m/02 Кино - Звезда.mp3")},
                                "/l.m3u8", options);
        QCOMPARE(copy.TargetNames().value(0), made);
    }

    // The width of the number follows the count of present entries: two digits up to 99 and three
    // at 100. The files are named by their index from 0, so the last expected name ends in
    // present-1.
    void numbering_data()
    {
        QTest::addColumn<int>("present");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("last");
        QTest::newRow("3: two digits") << 3 << QByteArray("01 - 0.mp3") << QByteArray("03 - 2.mp3");
        QTest::newRow("99") << 99 << QByteArray("01 - 0.mp3") << QByteArray("99 - 98.mp3");
        QTest::newRow("100: three")
            << 100 << QByteArray("001 - 0.mp3") << QByteArray("100 - 99.mp3");
    }
    // The place among the present entries: a missing one takes no number.
    void numbering()
    {
        QFETCH(int, present);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, last);
        // The missing first entry takes no number and no target name. That is why the number of
        // names equals present and the first name is "01 - 0.mp3".
        QList<PlaylistEntry> entries{Entry("gone", "/m/gone.mp3", false)};
        for (int i = 0; i < present; ++i)
            entries.append(Entry("t", "/m/" + QByteArray::number(i) + ".mp3"));
        // The expected "01 - " prefixes show that the first flag in these braces turns numbering
        // on.
        const PlaylistCopy copy(entries, "/l.m3u", {true, false, PlaylistForm::M3u8});
        QCOMPARE(copy.TargetNames().size(), present);
        QCOMPARE(copy.TargetNames().first(), first);
        QCOMPARE(copy.TargetNames().last(), last);
        // With default options, no target names are expected at all.
        QVERIFY(PlaylistCopy(entries, "/l.m3u", {}).TargetNames().isEmpty());
    }

    // With numbering, a number the name already begins with is not repeated: «01 - Группа
    // крови.mp3» is «01 - Группа крови.mp3», not «01 - 01 - Группа крови.mp3».
    void numberNotRepeated_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("numbered");
        const auto row = [](const char *file, const char *numbered) {
            QTest::newRow(file) << QByteArray(file) << QByteArray(numbered);
        };
        row("01 - Группа крови.mp3", "01 - Группа крови.mp3");
        row("07 - Группа крови.mp3", "01 - Группа крови.mp3");
        row("01. Группа крови.mp3", "01 - Группа крови.mp3");
        row("01_Группа крови.mp3", "01 - Группа крови.mp3");
        row("1-Группа крови.mp3", "01 - Группа крови.mp3");
        row("1 - Группа крови.flac", "01 - Группа крови.flac");
        row("012 - Song.mp3", "01 - Song.mp3");
        row("01.mp3", "01 - 01.mp3");           // nothing would be left
        row("01 - .mp3", "01 - 01 - .mp3");     // nor here
        row("3.14 Pi.mp3", "01 - 3.14 Pi.mp3"); // a number, not a track's
        row("99 Luftballons.mp3", "01 - 99 Luftballons.mp3");
        row("01 Утро.flac", "01 - Утро.flac"); // a ripper's «NN Title»
        row("007 Skyfall.mp3", "01 - Skyfall.mp3");
        row("7 Seconds.mp3", "01 - 7 Seconds.mp3");
        row("05 1984.mp3", "01 - 05 1984.mp3");             // no letter after the space
        row("1984 - Orwell.mp3", "01 - 1984 - Orwell.mp3"); // a year
        row("50 Cent - In da Club.mp3", "01 - 50 Cent - In da Club.mp3");
        row("Song 01 - x.mp3", "01 - Song 01 - x.mp3");
    }
    // With a single entry the new number is always 01, so the "07" row shows that the old number
    // is replaced, not kept.
    void numberNotRepeated()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, numbered);
        const PlaylistCopy copy(QList<PlaylistEntry>{Entry("t", "/m/" + file)}, "/l.m3u",
                                {true, false, PlaylistForm::M3u8});
        QCOMPARE(copy.TargetNames().value(0), numbered);
    }

    // Latin names, numbered or not; the tags' names and titles where they were read.
    void latinAndTaggedNames()
    {
        // LatinNames alone transliterates Cyrillic ("Жук" to "Zhuk", "Щука" to "Shchuka") and
        // keeps an existing "03 - " prefix. Adding Number replaces that prefix with the entry's
        // position.
        PlaylistCopyOptions latin;
        latin.LatinNames = true;
        const QList<PlaylistEntry> list{Entry("Жук.mp3", "/m/Жук.mp3"),
                                        Entry("Своё", "/m/03 - Щука.flac"),
                                        Entry("a.mp3", "/m/a.mp3")};
        // FromList builds the PlaylistEntries that TitleIsFileName and the tagged constructor
        // take.
        const PlaylistEntries entries = PlaylistEntries::FromList(list);
        const PlaylistCopy plain(entries, "/l.m3u", latin);
        QCOMPARE(plain.TargetNames(),
                 (QList<QByteArray>{"Zhuk.mp3", "03 - Shchuka.flac", "a.mp3"}));
        latin.Number = true;
        const PlaylistCopy numbered(entries, "/l.m3u", latin);
        QCOMPARE(numbered.TargetNames(),
                 (QList<QByteArray>{"01 - Zhuk.mp3", "02 - Shchuka.flac", "03 - a.mp3"}));

        // Entry 0's title "Жук.mp3" is its file's name. Entry 1's "Своё" is a title of the list's
        // own.
        QVERIFY(TitleIsFileName(entries, 0));
        QVERIFY(!TitleIsFileName(entries, 1));
        // Naming holds a name and a title for each entry. Entry 0's are filled from tags, and the
        // empty values for entries 1 and 2 leave their own names and titles.
        EntryNaming naming;
        naming.names = {QByteArray("Кино - Жук.mp3"), QByteArray(), QByteArray()};
        naming.titles = {QStringLiteral("Кино - Жук"), QString(), QString()};
        PlaylistCopyOptions options{true, true, PlaylistForm::M3u8};
        const PlaylistCopy tagged(entries, "/l.m3u", options, {0, 1, 2}, naming);
        // Entry 0 takes the tag's file name. Entry 1's old "03" becomes its position "02".
        QCOMPARE(tagged.TargetNames(),
                 (QList<QByteArray>{"01 - Кино - Жук.mp3", "02 - Щука.flac", "03 - a.mp3"}));
        // Playlist returns an optional. value_or("none") turns a missing playlist into a visible
        // mismatch instead of dereferencing an empty value.
        QCOMPARE(tagged.Playlist(tagged.TargetNames()).value_or("none"),
                 QByteArray("#EXTM3U\n#EXTINF:-1,Кино - Жук\n01 - Кино - Жук.mp3\n"
                            "#EXTINF:-1,Своё\n02 - Щука.flac\n#EXTINF:-1,a.mp3\n03 - a.mp3\n"));
        // A tag's title that Windows-1251 cannot hold leaves an M3U the list's own.
        naming.titles = {QStringLiteral("Кино 中"), QString(), QString()};
        // The same naming is written as M3U, where the tag title "Кино 中" cannot be encoded.
        options.Form = PlaylistForm::M3u;
        const PlaylistCopy m3u(entries, "/l.m3u", options, {0, 1, 2}, naming);
        // An unencodable tag title does not refuse the playlist; Problem stays empty, and the
        // expected #EXTINF line carries the entry's own title instead.
        QVERIFY(m3u.Problem().isEmpty());
        QVERIFY(m3u.Playlist(m3u.TargetNames())
                    .value_or("none")
                    .contains("#EXTINF:-1,\xc6\xf3\xea.mp3\r\n"));
    }

    // An entry titled only by its file's name is titled as the file written (the MP3 made of
    // a FLAC); a title of the list's own, and a name only numbered, stay.
    void convertedFileTitle()
    {
        // The first entry's title equals its file's name, and its duration of 4 must survive the
        // retitling.
        const QList<PlaylistEntry> entries{Entry("notitle.flac", "/m/notitle.flac", true, 4),
                                           Entry("Своё", "/m/own.flac"),
                                           Entry("a.mp3", "/m/a.mp3")};
        const PlaylistCopy copy(entries, "/l.m3u", {true, true, PlaylistForm::M3u8});
        // The names passed are the written files, one per present entry in order. "03 - a.mp3"
        // differs from "a.mp3" only by a number, so that title stays.
        QCOMPARE(copy.Playlist({"notitle.mp3", "own.mp3", "03 - a.mp3"}).value_or("none"),
                 QByteArray("#EXTM3U\n#EXTINF:4,notitle.mp3\nnotitle.mp3\n#EXTINF:-1,Своё\n"
                            "own.mp3\n#EXTINF:-1,a.mp3\n03 - a.mp3\n"));
    }

    // Each entry whose file is in the folder, in order, a file listed twice twice; none at all
    // gives no playlist.
    void whichEntries()
    {
        // "Gone" is absent, and "A again" lists the same file as "A".
        const QList<PlaylistEntry> entries{
            Entry("A", "/m/a.mp3", true, 61), Entry("Gone", "/m/gone.mp3", false),
            Entry("B", "/m/b.mp3", true, 7), Entry("A again", "/m/a.mp3", true, 61)};
        const PlaylistCopy copy(entries, "/l.m3u", {false, true, PlaylistForm::M3u8});
        // The name is "/l.m3u" with the M3u8 form's extension.
        QCOMPARE(copy.PlaylistName(), QByteArray("l.m3u8"));
        // The names map by position onto the three present entries. The empty name for B means its
        // file is not in the folder, so B is left out.
        QCOMPARE(copy.Playlist({"a.mp3", "", "a.mp3"}).value_or("none"),
                 QByteArray("#EXTM3U\n#EXTINF:61,A\na.mp3\n#EXTINF:61,A again\na.mp3\n"));
        // Each entry is listed under its own written name, even when two entries share a source
        // file.
        QCOMPARE(copy.Playlist({"a (2).mp3", "b.mp3", "a.mp3"}).value_or("none"),
                 QByteArray("#EXTM3U\n#EXTINF:61,A\na (2).mp3\n#EXTINF:7,B\nb.mp3\n"
                            "#EXTINF:61,A again\na.mp3\n"));
        // When every name is empty, no optional value is expected, so no playlist is written.
        QVERIFY(!copy.Playlist({"", "", ""}));
        // With default options there is no playlist name.
        QVERIFY(PlaylistCopy(entries, "/l.m3u", {}).PlaylistName().isEmpty());
    }

    void refusal_data()
    {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<PlaylistForm>("form");
        // "(запись 2" locates the title by entry position. In the file-name row, the name appears
        // as the numbered target "02 - Rós.mp3".
        QTest::addColumn<QString>("named"); // in the message; empty: no refusal
        QTest::newRow("Russian fits")
            << QByteArray("Кино") << QByteArray("Кино.mp3") << PlaylistForm::M3u << QString();
        QTest::newRow("a title") << QByteArray("Sigur Rós") << QByteArray("a.mp3")
                                 << PlaylistForm::M3u << QStringLiteral("«Sigur Rós» (запись 2");
        QTest::newRow("a file name") << QByteArray("Sigur Ros") << QByteArray("Rós.mp3")
                                     << PlaylistForm::M3u << QStringLiteral("«02 - Rós.mp3»");
        QTest::newRow("M3U8 holds it")
            << QByteArray("Sigur Rós") << QByteArray("Rós.mp3") << PlaylistForm::M3u8 << QString();
    }
    void refusal()
    {
        QFETCH(QByteArray, title);
        QFETCH(QByteArray, file);
        QFETCH(PlaylistForm, form);
        QFETCH(QString, named);
        // The "Ok" entry fits, so the offending entry is always the second one, which gives the 2
        // and 02 in the messages.
        const QList<PlaylistEntry> entries{Entry("Ok", "/m/ok.mp3"), Entry(title, "/m/" + file)};
        const QString problem =
            PlaylistCopy(entries, "/l/Дорога.m3u", {true, true, form}).Problem();
        if (named.isEmpty()) {
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            return;
        }
        QVERIFY2(problem.contains(named), qPrintable(problem));
        // The message must also suggest M3U8 and name the playlist path, as Shown renders it, in
        // guillemets.
        QVERIFY(problem.contains(QStringLiteral("M3U8")));
        QVERIFY(problem.contains(u'«' + Shown(QStringLiteral("/l/Дорога.m3u")) + u'»'));
        // Without the playlist, nothing to refuse.
        QVERIFY(PlaylistCopy(entries, "/l/Дорога.m3u", {true, false, form}).Problem().isEmpty());
    }

    void readBack_data()
    {
        QTest::addColumn<PlaylistForm>("form");
        QTest::newRow("M3U8") << PlaylistForm::M3u8;
        QTest::newRow("M3U") << PlaylistForm::M3u;
    }
    // What the reader reads from a written playlist: every listed file present, in order, with
    // its title and duration.
    void readBack()
    {
        QFETCH(PlaylistForm, form);
        // The three audio files exist before the playlist is read, so the reader can mark each
        // entry present.
        QTemporaryDir dir;
        const QList<QByteArray> names{"01 - Группа крови.mp3", "02 - b.mp3", "03 - a_b.mp3"};
        for (const QByteArray &n : names)
            QVERIFY(WriteFile(dir.filePath(QString::fromUtf8(n)), "audio"));
        // The newline in the second title must come back as a space. The comma in "a, b" must not
        // be taken for the #EXTINF separator, and 3600 checks a longer duration.
        const QList<WrittenEntry> written{{QStringLiteral("Кино — Группа крови"), 285, names[0]},
                                          {QStringLiteral("two\nlines"), -1, names[1]},
                                          {QStringLiteral("a, b"), 3600, names[2]}};
        // The playlist's extension matches the form it is written in.
        const QString file = dir.filePath(form == PlaylistForm::M3u ? QStringLiteral("l.m3u")
                                                                    : QStringLiteral("l.m3u8"));
        QVERIFY(WriteFile(file, PlaylistText(written, form)));
        const PlaylistReadResult read = ReadPlaylist(TestPathBytes(file));
        QVERIFY(read.Opened);
        QCOMPARE(read.Entries.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const PlaylistEntry &e = read.Entries[i];
            QVERIFY2(e.Present, e.Path.constData());
            // Location is compared only by file name, since the reader resolves it against the
            // playlist's folder.
            QCOMPARE(QFileInfo(TestPathText(e.Location)).fileName(), QString::fromUtf8(names[i]));
            QCOMPARE(DecodeForDisplay(e.Title), QString(written[i].Title).replace(u'\n', u' '));
            QCOMPARE(e.Duration, written[i].Duration);
        }
    }
};

// QTEST_GUILESS_MAIN runs every private slot without a GUI application. The moc include is needed
// because the Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(TestPlaylistWriter)
#include "tst_playlist_writer.moc"
