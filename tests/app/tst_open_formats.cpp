// Open with every playlist format, through the real open dialog and the real reader: the
// filters offered, the rows of XSPF, WPL and ASX files, the warning for a damaged file over
// the entries read before the fault, and an XML file that is no playlist.
#include "app/Form1.h"
#include "platform/widgets/Application.h"
#include "tests/TestSystem.h"
#include "tests/app/TestApplication.h"
#include "tests/widgets/ModalDriver.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The state column is compared to this string character by character, so it must match what the
// window writes exactly.
const QString Present = QStringLiteral("E\u0441\u0442\u044c"); // Latin E, Cyrillic сть
const QString Missing = QStringLiteral("Нет");

// A folder with two music files; playlists are written into it by each test.
class Fixture {
public:
    // Both music files have Cyrillic names, so every format is read with non-ASCII paths.
    Fixture()
    {
        QDir(dir_.path()).mkdir(QStringLiteral("music"));
        Write(QStringLiteral("music/01 Кино.mp3"), "audio 1");
        Write(QStringLiteral("music/02 ДДТ.mp3"), "audio 2");
    }
    QString Path(const QString &name) const { return dir_.filePath(name); }
    // A failed write ends the run with qFatal, since no check can mean anything without its
    // playlist; the full path is returned so it can go straight to the open dialog.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        if (!WriteFile(Path(name), bytes))
            qFatal("cannot write the fixture %s", qPrintable(name));
        return Path(name);
    }

private:
    // QTemporaryDir removes the folder and all it holds when the fixture is destroyed.
    QTemporaryDir dir_;
};

// "title|path|state" per row, as the window shows them.
QStringList Rows(const TForm1 &Form1)
{
    // For example, a present local file gives «02 ДДТ.mp3|music/02 ДДТ.mp3|» followed by Present.
    QStringList rows;
    const QAbstractItemModel *m = Form1.M3FileList->model();
    for (int r = 0; r < m->rowCount(); ++r)
        rows << m->index(r, 0).data().toString() + u'|' + m->index(r, 1).data().toString() + u'|' +
                    m->index(r, 2).data().toString();
    return rows;
}

// Clicks Open and picks the file in the real open dialog, whichever filter is selected.
bool OpenWithDialog(TForm1 &Form1, const QString &file, QStringList *filters = nullptr,
                    QString *selected = nullptr)
{
    // The handler runs while the dialog is modal, inside mouseClick; it reads the filters before
    // choosing, because choosing closes the dialog.
    auto done = WhenModal<QFileDialog>([=](QFileDialog *d) {
        if (filters)
            *filters = d->nameFilters();
        if (selected)
            *selected = d->selectedNameFilter();
        ChooseInFileDialog(d, file);
    });
    QTest::mouseClick(Form1.ButtOpen, Qt::LeftButton);
    // The answer is true only once a file dialog came up and was handled.
    return *done;
}

// Every message box shown while it lives, with the rows the window held while it was up; each
// is closed with its OK button.
struct MessageBoxes {
    // The three lists run in parallel: index i holds the text, icon and rows of the i-th box.
    QStringList texts;
    QList<QMessageBox::Icon> icons;
    QList<QStringList> rowsMeanwhile;
    ModalAnswer driver;
    explicit MessageBoxes(const TForm1 &Form1)
        : driver(EveryModal<QMessageBox>([this, &Form1](QMessageBox *box) {
              texts << box->text();
              icons << box->icon();
              // The rows are taken while the box is still up, showing what the window held before
              // the warning was closed.
              rowsMeanwhile << Rows(Form1);
              box->button(QMessageBox::Ok)->click();
          }))
    {
    }
};

// The head leaves trackList open; each test appends its tracks and the closing tags, or leaves
// them off for a damaged file.
const QByteArray XspfHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
                            "  <trackList>\n";

} // namespace

class TestOpenFormats : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { EndOfModalTest(); }
    void filters();
    void opensEachFormat_data();
    void opensEachFormat();
    void damagedPlaylist_data();
    void damagedPlaylist();
    void notAPlaylist();
};

void TestOpenFormats::initTestCase()
{
    QVERIFY(SetUpAsTheProgram());
    InstallModalWatchdog();
}

// All playlists together first, and selected; then each format under its Russian name.
void TestOpenFormats::filters()
{
    Fixture fx;
    TForm1 Form1;
    Form1.show();
    QStringList filters;
    QString selected;
    // The m3u only gives the dialog a file to choose; what is checked is what the dialog offered.
    QVERIFY(OpenWithDialog(Form1, fx.Write(QStringLiteral("a.m3u"), "music/01 Кино.mp3\n"),
                           &filters, &selected));
    QCOMPARE(filters,
             QStringList({QStringLiteral("Все списки воспроизведения (*.m3u *.m3u8 *.pls *.xspf "
                                         "*.wpl *.asx *.wax *.wvx)"),
                          QStringLiteral("Списки M3U (*.m3u *.m3u8)"),
                          QStringLiteral("Списки PLS (*.pls)"),
                          QStringLiteral("Списки XSPF, WPL и ASX (*.xspf *.wpl *.asx *.wax "
                                         "*.wvx)")}));
    QCOMPARE(selected, filters.first());
}

void TestOpenFormats::opensEachFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("rows");
    // Each row has one placeholder of its own, and arg replaces the lowest-numbered one present,
    // so expect fills only the path column: «Кино - Группа крови|%1|» becomes «Кино - Группа
    // крови|music/01%20…mp3|».
    const QStringList rows = {QStringLiteral("Кино - Группа крови|%1|") + Present,
                              QStringLiteral("02 ДДТ.mp3|%2|") + Present,
                              QStringLiteral("Радио|%3|") + Missing};
    const auto expect = [&](const char *first, const char *second, const char *third) {
        return QStringList{rows[0].arg(QString::fromUtf8(first)),
                           rows[1].arg(QString::fromUtf8(second)),
                           rows[2].arg(QString::fromUtf8(third))};
    };
    // The percent-encoded location is shown as written; the first title joins creator and title
    // with « - », and the untitled second track is named by its file.
    QTest::newRow("xspf") << QStringLiteral("list.xspf")
                          << QByteArray(XspfHead +
                                        "<track><location>music/01%20%D0%9A%D0%B8%D0%BD%D0%BE.mp3"
                                        "</location><creator>Кино</creator>"
                                        "<title>Группа крови</title></track>\n"
                                        "<track><location>music/02 ДДТ.mp3</location></track>\n"
                                        "<track><location>http://radio.example/live</location>"
                                        "<title>Радио</title></track>\n</trackList></playlist>\n")
                          << expect("music/01%20%D0%9A%D0%B8%D0%BD%D0%BE.mp3", "music/02 ДДТ.mp3",
                                    "http://radio.example/live");
    // WPL gives no titles: rows take the last part of each path, «live» for the URL, and the
    // backslashes stay in the path column.
    QTest::newRow("wpl") << QStringLiteral("list.wpl")
                         << QByteArray("<?wpl version=\"1.0\"?>\r\n<smil><head><title>Моё</title>"
                                       "</head><body><seq>\r\n"
                                       "<media src=\"music\\01 Кино.mp3\"/>\r\n"
                                       "<media src=\"music\\02 ДДТ.mp3\"/>\r\n"
                                       "<media src=\"http://radio.example/live\"/>\r\n"
                                       "</seq></body></smil>\r\n")
                         << QStringList{QStringLiteral("01 Кино.mp3|music\\01 Кино.mp3|") + Present,
                                        QStringLiteral("02 ДДТ.mp3|music\\02 ДДТ.mp3|") + Present,
                                        QStringLiteral("live|http://radio.example/live|") +
                                            Missing};
    // The tags are written in three different cases, and every one of them is expected to be read.
    QTest::newRow("asx") << QStringLiteral("list.asx")
                         << QByteArray("<ASX version=\"3.0\">\r\n<Entry><Title>Кино - Группа "
                                       "крови</Title><Ref href=\"music/01 Кино.mp3\"></Entry>\r\n"
                                       "<ENTRY><REF HREF=\"music\\02 ДДТ.mp3\"/></entry>\r\n"
                                       "<entry><title>Радио</title>"
                                       "<ref href=\"http://radio.example/live\"/></entry></asx>")
                         << expect("music/01 Кино.mp3", "music\\02 ДДТ.mp3",
                                   "http://radio.example/live");
    // An XSPF body under a .m3u name is expected to be read as XSPF, so the content decides and
    // not the extension.
    QTest::newRow("xspf named .m3u")
        << QStringLiteral("list.m3u")
        << QByteArray(XspfHead + "<track><location>music/01 Кино.mp3</location></track>\n"
                                 "</trackList></playlist>\n")
        << QStringList{QStringLiteral("01 Кино.mp3|music/01 Кино.mp3|") + Present};
}

void TestOpenFormats::opensEachFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, rows);
    Fixture fx;
    TForm1 Form1;
    Form1.show();
    MessageBoxes boxes(Form1);
    QVERIFY(OpenWithDialog(Form1, fx.Write(name, content)));
    QCOMPARE(Rows(Form1), rows);
    QCOMPARE(Form1.Panel1->text(), QString::number(rows.size()));
    // Panel1 counts all rows and Panel3 the missing ones: for three rows with one URL, «3» and
    // «1».
    QCOMPARE(Form1.Panel3->text(), QString::number(rows.filter(Missing).size()));
    QVERIFY(Form1.ButtCopy->isEnabled());
    // The copy list holds each present local file in row order, each followed by a NUL; the radio
    // row never enters it. value_or makes a missing list fail the comparison.
    QByteArray copyList = TestPathBytes(fx.Path(QStringLiteral("music/01 Кино.mp3"))) + '\0';
    if (rows.size() > 1)
        copyList += TestPathBytes(fx.Path(QStringLiteral("music/02 ДДТ.mp3"))) + '\0';
    QCOMPARE(Form1.PendingCopyList().value_or("none"), copyList);
    // This gives any queued message box a chance to appear before the check that none did.
    QTest::qWait(50);
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(u'\n')));
}

void TestOpenFormats::damagedPlaylist_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("what");
    QTest::newRow("truncated")
        << QByteArray(XspfHead + "<track><location>music/01 Кино.mp3</location></track>\n"
                                 "<track><location>music/gone.mp3</location></track>\n"
                                 "<track><location>music/02 ДД")
        << QStringLiteral("(строка 6): файл обрывается, элемент «location» не закрыт.");
    // Qt words this fault itself, here in Russian: the warning is ours all the same.
    QTest::newRow("bare ampersand")
        << QByteArray(XspfHead + "<track><location>music/01 Кино.mp3</location></track>\n"
                                 "<track><location>music/gone.mp3</location></track>\n"
                                 "<track><location>music/02 & ДДТ.mp3</location></track>\n"
                                 "</trackList></playlist>\n")
        << QStringLiteral("(строка 6): знак «&» не начинает ссылку на символ");
}

// The entries read before the fault are shown first and stay; the warning names the file,
// the line and what is wrong.
void TestOpenFormats::damagedPlaylist()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, what);
    Fixture fx;
    TForm1 Form1;
    Form1.show();
    MessageBoxes boxes(Form1);
    const QString file = fx.Write(QStringLiteral("damaged.xspf"), content);
    QVERIFY(OpenWithDialog(Form1, file));
    // QTRY lets the warning come after the open returns.
    QTRY_COMPARE(boxes.texts.size(), 1);
    // startsWith lets the message go on past the reason.
    QVERIFY2(boxes.texts[0].startsWith(QStringLiteral("Файл «") + Shown(file) +
                                       QStringLiteral("» повреждён ") + what),
             qPrintable(boxes.texts[0]));
    QCOMPARE(boxes.icons[0], QMessageBox::Warning);
    // The two tracks before the fault stay, gone.mp3 as missing; the broken third track gives no
    // row.
    const QStringList rows = {QStringLiteral("01 Кино.mp3|music/01 Кино.mp3|") + Present,
                              QStringLiteral("gone.mp3|music/gone.mp3|") + Missing};
    QCOMPARE(boxes.rowsMeanwhile[0], rows);
    QCOMPARE(Rows(Form1), rows);
    QCOMPARE(Form1.Panel1->text(), QStringLiteral("2"));
    QCOMPARE(Form1.Panel3->text(), QStringLiteral("1"));
    QVERIFY(Form1.ButtCopy->isEnabled());
    QVERIFY(!QApplication::overrideCursor()); // no busy cursor over the warning or after it
}

// An XML file that is no playlist is named in a warning, and the window stays as it was.
void TestOpenFormats::notAPlaylist()
{
    Fixture fx;
    TForm1 Form1;
    Form1.show();
    MessageBoxes boxes(Form1);
    // The window first holds two rows, one missing, so it can be seen that the failed open changes
    // none of them.
    QVERIFY(OpenWithDialog(
        Form1, fx.Write(QStringLiteral("a.m3u"), "music/01 Кино.mp3\nmusic/none.mp3\n")));
    const QStringList before = Rows(Form1);
    QCOMPARE(before.size(), 2);
    // An RSS body under an .xspf name: well-formed XML, but not a playlist.
    const QString feed = fx.Write(QStringLiteral("feed.xspf"),
                                  "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel>"
                                  "<item><enclosure url=\"music/02 ДДТ.mp3\"/></item>"
                                  "</channel></rss>\n");
    QVERIFY(OpenWithDialog(Form1, feed));
    QTRY_COMPARE(boxes.texts.size(), 1);
    QCOMPARE(boxes.texts[0], QStringLiteral("Файл «") + Shown(feed) +
                                 QStringLiteral("» не является списком воспроизведения"));
    QCOMPARE(boxes.icons[0], QMessageBox::Warning);
    QCOMPARE(Rows(Form1), before);
    QCOMPARE(Form1.Panel1->text(), QStringLiteral("2"));
    QCOMPARE(Form1.Panel3->text(), QStringLiteral("1"));
    QVERIFY(Form1.ButtCopy->isEnabled());
}

int main(int argc, char **argv)
{
    // The program's own application class is built here, so main is written out instead of using
    // QTEST_MAIN.
    TApplication app(argc, argv);
    TestOpenFormats test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_open_formats.moc"
