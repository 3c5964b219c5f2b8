// The four commands end to end, as a person uses them: the real toolbar buttons, the real
// open dialog, folder browser and message boxes, the real reader and the real shell copy.
#include "app/Form1.h"
#include "platform/shell/CopyDialogs.h"
#include "platform/widgets/Application.h"
#include "tests/TestSystem.h"
#include "tests/app/TestApplication.h"
#include "tests/app/WindowState.h"
#include "tests/widgets/ModalDriver.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>


namespace {

// One playlist entry. `present` decides whether Fixture::Playlist also makes the music file.
struct Track {
    QByteArray title;
    QByteArray path; // as written in the playlist; relative to the playlist's folder
    bool present;
};

// A folder with music files and playlists, made fresh for each test.
class Fixture {
public:
    // The "music" folder is made first, because the tracks are written under it and WriteFile
    // makes no folders.
    Fixture() { QDir(dir_.path()).mkdir(QStringLiteral("music")); }
    QString Path(const QString &name) const { return dir_.filePath(name); }
    // The path as the program carries it, for comparing with PendingCopyList.
    QByteArray Bytes(const QString &name) const { return TestPathBytes(Path(name)); }

    // Writes an extended M3U playlist; present tracks get a file of their own content.
    QString Playlist(const QString &name, const QList<Track> &tracks)
    {
        // Each entry is an "#EXTINF:215,<title>" line followed by the path line. Each present file
        // gets content that differs by its title, so copies can be checked byte for byte.
        QByteArray text = "#EXTM3U\n";
        for (const Track &t : tracks) {
            text += "#EXTINF:215," + t.title + '\n' + t.path + '\n';
            if (t.present)
                Write(QString::fromUtf8(t.path), "audio of " + t.title + QByteArray(5000, 'x'));
        }
        // The playlist is written after its tracks, and its full path is returned for the open
        // dialog or a drop.
        return Write(name, text);
    }
    QString Write(const QString &name, const QByteArray &bytes)
    {
        // qFatal stops the whole run, since a fixture that cannot be written is no test result.
        if (!WriteFile(Path(name), bytes))
            qFatal("cannot write the fixture %s", qPrintable(name));
        return Path(name);
    }
    QByteArray Read(const QString &name) const
    {
        QFile f(Path(name));
        // An unreadable file gives an empty array here, unlike ReadFile's "<missing>".
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // The temporary folder and everything in it are removed when the Fixture is destroyed.
    QTemporaryDir dir_;
};

// The middle entry is missing; the Cyrillic names test paths that are not ASCII.
const QList<Track> ThreeOneMissing = {
    {"Кино — Группа крови", "music/01 Группа крови.mp3", true},
    {"ДДТ — Осень", "music/02 Осень.mp3", false},
    {"Аквариум — Город", "music/03 Город.mp3", true},
};

// Clicks Open and picks the file in the real open dialog.
bool OpenWithDialog(TForm1 &Form1, const QString &file)
{
    // The answer to the dialog is arranged before the click, so it is waiting when the dialog
    // appears; `*done` tells whether it ran.
    auto done = WhenModal<QFileDialog>([file](QFileDialog *d) { ChooseInFileDialog(d, file); });
    QTest::mouseClick(Form1.ButtOpen, Qt::LeftButton);
    return *done;
}

// Remembers every message box shown while it lives, and every summary of the shell copy, and
// closes each with its OK button.
struct MessageBoxes {
    // The four lists run in parallel: index i describes the i-th box shown.
    QStringList titles, texts, summaries;
    QList<QMessageBox::Icon> icons;
    ModalAnswer boxes = EveryModal<QMessageBox>([this](QMessageBox *box) {
        titles << box->windowTitle();
        texts << box->text();
        icons << box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    ModalAnswer copySummaries = EveryModal<CopySummaryDialog>([this](CopySummaryDialog *summary) {
        summaries << summary->message();
        if (auto *ok = summary->findChild<QPushButton *>(QStringLiteral("okButton")))
            ok->click();
    });
};

// Sends a drag enter and then a drop, as a real drag does. The drop goes out only when the enter
// was accepted, and `accepted` reports that enter.
void Drop(TForm1 &Form1, const QList<QUrl> &urls, bool *accepted = nullptr)
{
    QMimeData data;
    data.setUrls(urls);
    // The point is the list's centre, mapped into the form's coordinates, because both events are
    // sent to the form.
    const QPoint at = Form1.M3FileList->mapTo(&Form1, Form1.M3FileList->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Form1, &enter);
    if (accepted)
        *accepted = enter.isAccepted();
    if (!enter.isAccepted())
        return;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Form1, &drop);
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs after every test function, so answers a test arranged but never used do not carry over.
    void cleanup() { EndOfModalTest(); }
    void openCancelChangesNothing();
    void openThreeEntriesOneMissing();
    void secondOpen_data();
    void secondOpen();
    void unreadablePlaylist_data();
    void unreadablePlaylist();
    void copyCancelledFolderBrowser();
    void copyTwoFiles();
    void copyClash_data();
    void copyClash();
    void about();
    void exitClosesTheWindow();
    void shortcuts();
    void dropPlaylist();
    void dropSomethingElse();
};

void TestCommands::initTestCase()
{
    // Fails the whole run unless the application is the program's TApplication, which main makes
    // sure of.
    QVERIFY(SetUpAsTheProgram());
    InstallModalWatchdog();
}

void TestCommands::openCancelChangesNothing()
{
    Fixture fx;
    TForm1 Form1;
    Form1.show();
    // A playlist is opened first, so cancelling has rows and counters it could disturb.
    QVERIFY(OpenWithDialog(Form1, fx.Playlist(QStringLiteral("a.m3u"), ThreeOneMissing)));
    const WindowState before = StateOf(Form1);
    QCOMPARE(before.rows.size(), 3);
    // Rejecting the dialog is the Cancel case.
    auto done = WhenModal<QFileDialog>([](QFileDialog *d) { d->reject(); });
    QTest::mouseClick(Form1.ButtOpen, Qt::LeftButton);
    QVERIFY(*done);
    QVERIFY(StateOf(Form1) == before);
}

void TestCommands::openThreeEntriesOneMissing()
{
    Fixture fx;
    TForm1 Form1;
    Form1.show();
    QVERIFY(OpenWithDialog(Form1, fx.Playlist(QStringLiteral("a.m3u"), ThreeOneMissing)));
    const QAbstractItemModel *m = Form1.M3FileList->model();
    QCOMPARE(m->rowCount(), 3);
    const QString present = QStringLiteral("E\u0441\u0442\u044c"); // Latin E, Cyrillic сть
    const QStringList states = {present, QStringLiteral("Нет"), present};
    // Expected state pictures per row: present rows share one index, the missing row has another.
    const QList<int> statePictures = {4, 2, 4};
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(m->index(r, 0).data().toString(), QString::fromUtf8(ThreeOneMissing[r].title));
        QCOMPARE(m->index(r, 1).data().toString(), QString::fromUtf8(ThreeOneMissing[r].path));
        QCOMPARE(m->index(r, 2).data().toString(), states[r]);
        QCOMPARE(Form1.M3FileList->Items()->Item(r).ImageIndex, 21);
        QCOMPARE(Form1.M3FileList->Items()->Item(r).SubItem2ImageIndex, statePictures[r]);
        // The tooltip of the path cell is where the file was looked for.
        QCOMPARE(m->index(r, 1).data(Qt::ToolTipRole).toString(),
                 Shown(fx.Path(QString::fromUtf8(ThreeOneMissing[r].path))));
    }
    // Checks on its own that the first letter is the Latin E, which a plain string compare would
    // not show in its output.
    QCOMPARE(m->index(0, 2).data().toString().at(0).unicode(), u'E');
    QCOMPARE(Form1.Panel1->text(), QStringLiteral("3"));
    QCOMPARE(Form1.Panel3->text(), QStringLiteral("1"));
    QVERIFY(Form1.ButtCopy->isEnabled());
    // Full paths of the present files only, each ended by a NUL byte; value_or("none") makes a
    // missing list fail the compare.
    QCOMPARE(Form1.PendingCopyList().value_or("none"),
             fx.Bytes(QStringLiteral("music/01 Группа крови.mp3")) + '\0' +
                 fx.Bytes(QStringLiteral("music/03 Город.mp3")) + '\0');
    QVERIFY(!QApplication::overrideCursor()); // the busy cursor is gone again
}

void TestCommands::secondOpen_data()
{
    QTest::addColumn<QList<Track>>("second");
    // QByteArray() is null and selects the track list, while QByteArray("") is empty but not null
    // and is written as a file of no bytes.
    QTest::addColumn<QByteArray>("raw"); // a file written as it stands instead of tracks
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("copyEnabled");
    const QList<Track> fivePresent = {{"1", "music/1.mp3", true},
                                      {"2", "music/2.mp3", true},
                                      {"3", "music/3.mp3", true},
                                      {"4", "music/4.mp3", true},
                                      {"5", "music/5.mp3", true}};
    QTest::newRow("five present") << fivePresent << QByteArray() << "5"
                                  << "0" << true;
    // One entry whose file is missing: one row, one missing, nothing to copy.
    QTest::newRow("none present") << QList<Track>{{"x", "music/x.mp3", false}} << QByteArray()
                                  << "1"
                                  << "1" << false;
    QTest::newRow("empty file") << QList<Track>{} << QByteArray("") << "0"
                                << "0" << false;
    // A header with a CRLF ending and no entries gives no rows.
    QTest::newRow("header only") << QList<Track>{} << QByteArray("#EXTM3U\r\n") << "0"
                                 << "0" << false;
}

// Panel 3 starts again from 0, panel 1 is the number of rows on screen, and Copy is enabled
// exactly when there is a file to copy.
void TestCommands::secondOpen()
{
    QFETCH(QList<Track>, second);
    QFETCH(QByteArray, raw);
    QFETCH(QString, files);
    QFETCH(QString, missing);
    QFETCH(bool, copyEnabled);
    Fixture fx;
    TForm1 Form1;
    Form1.show();
    const QList<Track> twoMissing = {
        {"a", "music/a.mp3", false}, {"b", "music/b.mp3", false}, {"c", "music/c.mp3", true}};
    // The first playlist leaves the missing counter at 2, so the second open must set it back.
    QVERIFY(OpenWithDialog(Form1, fx.Playlist(QStringLiteral("first.m3u"), twoMissing)));
    QCOMPARE(Form1.Panel3->text(), QStringLiteral("2"));
    const QString file = raw.isNull() ? fx.Playlist(QStringLiteral("second.m3u"), second)
                                      : fx.Write(QStringLiteral("second.m3u"), raw);
    QVERIFY(OpenWithDialog(Form1, file));
    // For the raw rows `second` is empty, so the row count must be 0.
    QCOMPARE(Form1.M3FileList->model()->rowCount(), int(second.size()));
    QCOMPARE(Form1.Panel1->text(), files);
    QCOMPARE(Form1.Panel3->text(), missing);
    QCOMPARE(Form1.ButtCopy->isEnabled(), copyEnabled);
    // A list is pending even when it holds no file.
    QVERIFY(Form1.PendingCopyList().has_value());
}

void TestCommands::unreadablePlaylist_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe, chosen in the dialog") << "fifo";
    QTest::newRow("no read access, chosen in the dialog") << "noaccess";
    QTest::newRow("a folder, dropped") << "folder";
    QTest::newRow("gone, dropped") << "gone";
}

// The file is named in a warning, and the window stays exactly as it was.
void TestCommands::unreadablePlaylist()
{
    QFETCH(QString, kind);
    // Root reads a file of mode 0, so the unreadable case cannot happen.
    if (kind == QLatin1String("noaccess") && IsSuperUser())
        QSKIP("root reads any file");
    Fixture fx;
    TForm1 Form1;
    Form1.show();
    QVERIFY(OpenWithDialog(Form1, fx.Playlist(QStringLiteral("a.m3u"), ThreeOneMissing)));
    const WindowState before = StateOf(Form1);
    const QString bad = fx.Path(QStringLiteral("bad.m3u"));
    MessageBoxes boxes;
    if (kind == QLatin1String("fifo")) {
        // On Windows MakeFifo only returns its reason, and the test skips.
        if (const QString why = MakeFifo(TestPathBytes(bad)); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(OpenWithDialog(Form1, bad));
    } else if (kind == QLatin1String("noaccess")) {
        // The file must exist before its rights are taken away.
        fx.Write(QStringLiteral("bad.m3u"), "#EXTM3U\n");
        if (const QString why = MakeUnreadable(TestPathBytes(bad)); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(OpenWithDialog(Form1, bad));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(bad));
        Drop(Form1, {QUrl::fromLocalFile(bad)});
    } else {
        // "gone": nothing is created at `bad`, so the drop names a file that does not exist.
        Drop(Form1, {QUrl::fromLocalFile(bad)});
    }
    // QTRY_COMPARE keeps the event loop running until the warning has appeared or time runs out.
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(Shown(bad)), qPrintable(boxes.texts[0]));
    QCOMPARE(boxes.titles[0], QStringLiteral("Listhauler"));
    QCOMPARE(boxes.icons[0], QMessageBox::Warning);
    // The earlier playlist's rows, counters, Copy state and pending list are all unchanged.
    QVERIFY(StateOf(Form1) == before);
    QVERIFY(!QApplication::overrideCursor());
}

// No copy, no message, and Copy is disabled all the same; rows and counters stay.
void TestCommands::copyCancelledFolderBrowser()
{
    Fixture fx;
    TForm1 Form1;
    Form1.show();
    QVERIFY(OpenWithDialog(Form1, fx.Playlist(QStringLiteral("a.m3u"), ThreeOneMissing)));
    const WindowState before = StateOf(Form1);
    MessageBoxes boxes;
    // Rejecting the folder browser cancels the copy.
    auto done = WhenModal<QFileDialog>([](QFileDialog *d) { d->reject(); });
    QTest::mouseClick(Form1.ButtCopy, Qt::LeftButton);
    QVERIFY(*done);
    // Gives any late message box time to appear before checking that none did.
    QTest::qWait(50);
    QVERIFY(boxes.texts.isEmpty());
    // Cancelling still disables Copy and drops the pending list.
    QVERIFY(!Form1.ButtCopy->isEnabled());
    QVERIFY(!Form1.PendingCopyList().has_value());
    QCOMPARE(StateOf(Form1).rows, before.rows);
    QCOMPARE(StateOf(Form1).files, before.files);
    QCOMPARE(StateOf(Form1).missing, before.missing);
}

// Two present files (and one missing) copied for real into a new folder, byte for byte.
void TestCommands::copyTwoFiles()
{
    Fixture fx;
    TForm1 Form1;
    Form1.show();
    QVERIFY(OpenWithDialog(Form1, fx.Playlist(QStringLiteral("a.m3u"), ThreeOneMissing)));
    const WindowState before = StateOf(Form1);
    // The target folder is made before browsing, so the dialog can pick it.
    QVERIFY(QDir().mkdir(fx.Path(QStringLiteral("stick"))));
    MessageBoxes boxes;
    QString caption;
    auto done = WhenModal<QFileDialog>([&](QFileDialog *d) {
        caption = d->windowTitle();
        ChooseInFileDialog(d, fx.Path(QStringLiteral("stick")));
    });
    QTest::mouseClick(Form1.ButtCopy, Qt::LeftButton);
    QVERIFY(*done);
    QCOMPARE(caption, QStringLiteral("Выберите каталог :"));
    // The text is compared exactly as the program spells it.
    QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("Скопированно...")});
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Listhauler")});
    for (const char *name : {"01 Группа крови.mp3", "03 Город.mp3"}) {
        const QString copied = QStringLiteral("stick/") + QString::fromUtf8(name);
        QCOMPARE(fx.Read(copied), fx.Read(QStringLiteral("music/") + QString::fromUtf8(name)));
    }
    // QDir::Hidden also counts a record whose name starts with a dot.
    QCOMPARE(QDir(fx.Path(QStringLiteral("stick")))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                 .size(),
             3); // the two files and the record of them
    QVERIFY(!Form1.ButtCopy->isEnabled());
    QVERIFY(!Form1.PendingCopyList().has_value());
    QCOMPARE(StateOf(Form1).rows, before.rows);
    // Counters are those of the playlist opened before the copy.
    QCOMPARE(StateOf(Form1).files, QStringLiteral("3"));
    QCOMPARE(StateOf(Form1).missing, QStringLiteral("1"));
}

void TestCommands::copyClash_data()
{
    // `button` is the object name of the clash dialog button to click. `replaced` says whether the
    // target ends up equal to the source; `success` says whether «Скопированно...» appears.
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("summary"); // the shell tells what it skipped
    QTest::newRow("replace") << "replaceButton" << true << true << false;
    QTest::newRow("skip") << "skipButton" << false << true << true;
    QTest::newRow("cancel") << "cancelButton" << false << false << false;
}

// A file of the same name is already in the folder: the shell asks, and the window shows
// «Скопированно...» only when the shell reports success.
void TestCommands::copyClash()
{
    QFETCH(QString, button);
    QFETCH(bool, replaced);
    QFETCH(bool, success);
    QFETCH(bool, summary);
    Fixture fx;
    TForm1 Form1;
    Form1.show();
    const QList<Track> one = {{"Осень", "music/Осень.mp3", true}};
    QVERIFY(OpenWithDialog(Form1, fx.Playlist(QStringLiteral("a.m3u"), one)));
    QVERIFY(QDir().mkdir(fx.Path(QStringLiteral("stick"))));
    // The target already holds different content, so replaced and kept are told apart.
    fx.Write(QStringLiteral("stick/Осень.mp3"), "an older, different file");
    MessageBoxes boxes;
    QString question;
    // If the named button is not found the dialog is rejected, so the test cannot hang on it.
    auto clash = WhenModal<ClashDialog>([&](ClashDialog *d) {
        question = d->message();
        if (auto *b = d->findChild<QPushButton *>(button))
            b->click();
        else
            d->reject();
    });
    auto browsed = WhenModal<QFileDialog>(
        [&](QFileDialog *d) { ChooseInFileDialog(d, fx.Path(QStringLiteral("stick"))); });
    QTest::mouseClick(Form1.ButtCopy, Qt::LeftButton);
    QVERIFY(*browsed);
    // The clash dialog comes up during the copy, after the browser, so it is polled for.
    QTRY_VERIFY(*clash);
    QVERIFY2(question.contains(QStringLiteral("Осень.mp3")), qPrintable(question));
    // Lets the success message or summary appear before they are counted.
    QTest::qWait(50);
    QCOMPARE(boxes.texts.contains(QStringLiteral("Скопированно...")), success);
    QCOMPARE(boxes.summaries.size(), summary ? 1 : 0);
    // The target equals the source exactly in the replace row.
    QCOMPARE(fx.Read(QStringLiteral("stick/Осень.mp3")) ==
                 fx.Read(QStringLiteral("music/Осень.mp3")),
             replaced);
    if (!replaced)
        QCOMPARE(fx.Read(QStringLiteral("stick/Осень.mp3")),
                 QByteArray("an older, different file"));
    QVERIFY(!Form1.ButtCopy->isEnabled());
    QVERIFY(!Form1.PendingCopyList().has_value());
}

void TestCommands::about()
{
    TForm1 Form1;
    Form1.show();
    MessageBoxes boxes;
    // ToolButton1 is the About button.
    QTest::mouseClick(Form1.ToolButton1, Qt::LeftButton);
    QTRY_COMPARE(boxes.texts.size(), 1);
    // Expected: version, a second line, and the licence line.
    const QStringList lines = boxes.texts[0].split(u'\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Listhauler ver 1.0.0.0")); // as --version says
    QVERIFY(!lines[1].isEmpty() && !lines[2].isEmpty());
    // The licence the program is shipped under.
    QVERIFY2(lines[2].contains(QStringLiteral("GNU GPL версии 3 или более поздней")),
             qPrintable(lines[2]));
    QCOMPARE(boxes.titles[0], QStringLiteral("Listhauler"));
}

void TestCommands::exitClosesTheWindow()
{
    TForm1 Form1;
    Form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form1));
    QTest::mouseClick(Form1.ButtExit, Qt::LeftButton);
    // The Exit click has hidden the window by the time the click returns.
    QVERIFY(!Form1.isVisible());
}

void TestCommands::shortcuts()
{
    TForm1 Form1;
    Form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form1));
    // Key shortcuts go to the active window, so the form is made active and waited for.
    Form1.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Form1));
    auto opened = WhenModal<QFileDialog>([](QFileDialog *d) { d->reject(); });
    QTest::keyClick(&Form1, Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(*opened);
    Form1.activateWindow(); // back from the dialog
    QVERIFY(QTest::qWaitForWindowActive(&Form1));
    QTest::keyClick(&Form1, Qt::Key_Q, Qt::ControlModifier);
    // Ctrl+Q closes the window; polled because the close may come later.
    QTRY_VERIFY(!Form1.isVisible());
}

void TestCommands::dropPlaylist()
{
    Fixture fx;
    TForm1 Form1;
    Form1.show();
    bool accepted = false;
    Drop(Form1, {QUrl::fromLocalFile(fx.Playlist(QStringLiteral("dropped.m3u"), ThreeOneMissing))},
         &accepted);
    QVERIFY(accepted);
    QCOMPARE(Form1.M3FileList->model()->rowCount(), 3);
    QCOMPARE(Form1.Panel1->text(), QStringLiteral("3"));
    QCOMPARE(Form1.Panel3->text(), QStringLiteral("1"));
    QVERIFY(Form1.ButtCopy->isEnabled());
}

void TestCommands::dropSomethingElse()
{
    TForm1 Form1;
    Form1.show();
    // Starts true, so the check proves Drop set it to false.
    bool accepted = true;
    // A web URL is not a local file: the drag enter is refused and no drop is sent.
    Drop(Form1, {QUrl(QStringLiteral("https://example.org/list.m3u"))}, &accepted);
    QVERIFY(!accepted);
    QCOMPARE(Form1.M3FileList->model()->rowCount(), 0);
}

int main(int argc, char **argv)
{
    // A TApplication, so SetUpAsTheProgram finds the program's application type.
    TApplication app(argc, argv);
    TestCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commands.moc"
