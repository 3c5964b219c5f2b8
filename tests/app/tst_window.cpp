// The main window as built from its form definition: start-up state, layout, pictures,
// status panels, the editable first column, and screenshots for people to look at.
#include "app/Form1.h"
#include "platform/widgets/Application.h"
#include "tests/app/TestApplication.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

// Three rows shared by editFirstColumnInPlace and screenshots; editFirstColumnInPlace relies on
// row 1 having "ДДТ — Осень" as its first field and "music/02 Осень.mp3" as its second, which it
// reads back as Caption and SubItem1.
QList<TListItem> SampleRows()
{
    return {
        {"Кино — Группа крови", "music/01 Группа крови.mp3", "/home/u/music/01 Группа крови.mp3",
         QStringLiteral("Eсть"), 21, 4},
        {"ДДТ — Осень", "music/02 Осень.mp3", "/home/u/music/02 Осень.mp3", QStringLiteral("Нет"),
         21, 2},
        {"Аквариум — Город золотой", "D:\\Музыка\\03 Город.mp3", "/home/u/music/03 Город.mp3",
         QStringLiteral("Eсть"), 21, 4},
    };
}

bool SameImage(const QIcon &a, const QIcon &b)
{
    // QIcon has no pixel comparison of its own, so both icons are rendered at 16 x 16 and the
    // resulting images are compared; two icons that differ only at another size would still pass.
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

} // namespace

// Each *_data slot fills a table whose rows QtTest feeds one at a time to the slot of the same
// name through QFETCH. Every test builds its own TForm1 on the stack, so no window state carries
// from one test to the next.
class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startState();
    void buttons_data();
    void buttons();
    void separators_data();
    void separators();
    void statusPanels_data();
    void statusPanels();
    void listColumns();
    void windowPlacement();
    void layoutOnResize_data();
    void layoutOnResize();
    void editFirstColumnInPlace();
    void screenshots();
};

void TestWindow::initTestCase()
{
    // A failure here makes QtTest skip every test function that follows.
    QVERIFY(SetUpAsTheProgram());
}

void TestWindow::startState()
{
    TForm1 Form1;
    Form1.show();
    // Geometry, visibility and focus are settled only once the window is mapped, so every test
    // waits for exposure before it checks them.
    QVERIFY(QTest::qWaitForWindowExposed(&Form1));
    QCOMPARE(Form1.windowTitle(), QStringLiteral("Listhauler"));
    // At start the list is empty, both counter panels read 0, Copy is disabled and no copy is
    // pending, while the other three buttons can be used.
    QCOMPARE(Form1.M3FileList->Items()->Count(), 0);
    QCOMPARE(Form1.Panel1->text(), QStringLiteral("0"));
    QCOMPARE(Form1.Panel3->text(), QStringLiteral("0"));
    QVERIFY(Form1.ButtOpen->isEnabled());
    QVERIFY(!Form1.ButtCopy->isEnabled());
    QVERIFY(Form1.ToolButton1->isEnabled());
    QVERIFY(Form1.ButtExit->isEnabled());
    QVERIFY(!Form1.PendingCopyList().has_value());
    // The client area: 513 x 348, wider only when the desktop's font needs it for the toolbar.
    QCOMPARE(Form1.height(), 348);
    QCOMPARE(Form1.width(), qMax(513, Form1.MToolBar->sizeHint().width()));
    QVERIFY(!Form1.windowIcon().isNull());
    QVERIFY(Form1.acceptDrops());
    // The list is the one control that takes the keyboard.
    QCOMPARE(QApplication::focusWidget(), Form1.M3FileList);
}

void TestWindow::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("picture");
    QTest::addColumn<bool>("enabled");
    // Each row gives the toolbar button's object name, its caption, the index of its picture in
    // ImageList1, and whether it is enabled in a freshly shown window, which matches startState.
    QTest::newRow("open") << "ButtOpen"
                          << "Открыть файл" << 5 << true;
    QTest::newRow("copy") << "ButtCopy"
                          << "Копировать" << 7 << false;
    QTest::newRow("about") << "ToolButton1"
                           << "О программе" << 16 << true;
    QTest::newRow("exit") << "ButtExit"
                          << "Выход" << 1 << true;
}

void TestWindow::buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, picture);
    QFETCH(bool, enabled);
    TForm1 Form1;
    Form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form1));
    // findChild searches the toolbar's children recursively by object name; if a button is renamed
    // it returns null, and the next check fails instead of crashing.
    auto *button = Form1.MToolBar->findChild<QToolButton *>(name);
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->isEnabled(), enabled);
    // At 36 pixels high the buttons fit inside the 40-pixel tools panel that layoutOnResize
    // checks.
    QCOMPARE(button->height(), 36);
    QVERIFY(button->width() >= 80);
    QVERIFY(button->width() >= button->sizeHint().width()); // the whole caption shows
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // The icon must be the one stored in ImageList1 at the row's index, compared by rendering.
    QVERIFY(SameImage(button->icon(), Form1.ImageList1.Icon(picture)));
    QVERIFY(!button->toolTip().isEmpty());
}

void TestWindow::separators_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("width");
    // The width is the exact pixel width of the gap widget. ToolButton2 is looked up as a plain
    // QWidget and is the widest gap.
    QTest::newRow("Separator_1") << "Separator_1"
                                 << "ButtOpen"
                                 << "ButtCopy" << 8;
    QTest::newRow("Separator_2") << "Separator_2"
                                 << "ButtCopy"
                                 << "ToolButton1" << 23;
    QTest::newRow("ToolButton2") << "ToolButton2"
                                 << "ToolButton1"
                                 << "ButtExit" << 138;
}

// Left to right: Open, gap of 8, Copy, gap of 23, About, gap of 138, Exit.
void TestWindow::separators()
{
    QFETCH(QString, name);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, width);
    TForm1 Form1;
    Form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form1));
    auto *gap = Form1.MToolBar->findChild<QWidget *>(name);
    auto *left = Form1.MToolBar->findChild<QWidget *>(before);
    auto *right = Form1.MToolBar->findChild<QWidget *>(after);
    QVERIFY(gap && left && right);
    QCOMPARE(gap->width(), width);
    // QRect::right() is the last pixel inside the rectangle, so these checks allow the widgets to
    // touch but not to overlap: a button ending at pixel 79 and a gap starting at 80 pass.
    QVERIFY(left->geometry().right() < gap->geometry().left());
    QVERIFY(gap->geometry().right() < right->geometry().left());
}

void TestWindow::statusPanels_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("lowered");
    // Panels 0 and 2 are plain captions, and panels 1 and 3 are the sunken counters that
    // startState expects to read 0. The widths are minimums, not exact values.
    QTest::newRow("0") << 0 << "Файлов :" << 50 << false;
    QTest::newRow("1") << 1 << "0" << 50 << true;
    QTest::newRow("2") << 2 << "Несуществующих :" << 110 << false;
    QTest::newRow("3") << 3 << "0" << 50 << true;
}

void TestWindow::statusPanels()
{
    QFETCH(int, panel);
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, lowered);
    TForm1 Form1;
    Form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form1));
    const QList<QLabel *> panels = {Form1.Panel0, Form1.Panel1, Form1.Panel2, Form1.Panel3};
    // The row's panel index picks from this list, so the order Panel0 to Panel3 is also the
    // left-to-right order that the test checks.
    QLabel *label = panels.at(panel);
    QCOMPARE(label->parentWidget(), Form1.StatusBar1);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), text);
    QVERIFY(label->width() >= width);
    QVERIFY(label->width() >= label->sizeHint().width()); // the whole text shows
    // Only the counters get a sunken panel frame and the captions have no frame, so frameShadow is
    // checked only for the counters.
    QCOMPARE(label->frameShape(), lowered ? QFrame::Panel : QFrame::NoFrame);
    if (lowered)
        QCOMPARE(label->frameShadow(), QFrame::Sunken);
    if (panel > 0) // left to right
        QVERIFY(panels.at(panel - 1)->geometry().right() < label->geometry().left());
    // This is the same 19-pixel height that layoutOnResize expects.
    QCOMPARE(Form1.StatusBar1->height(), 19);
}

void TestWindow::listColumns()
{
    TForm1 Form1;
    Form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form1));
    QHeaderView *header = Form1.M3FileList->header();
    QVERIFY(header->isVisible());
    QCOMPARE(header->count(), 3);
    const QStringList captions = {QStringLiteral("Файл"), QStringLiteral("Путь"),
                                  QStringLiteral("Состояние")};
    // Section sizes are exact and add up to 490 pixels. The header texts are read from the model,
    // not from the header view.
    const QList<int> widths = {170, 230, 90};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(Form1.M3FileList->model()->headerData(i, Qt::Horizontal).toString(),
                 captions.at(i));
        QCOMPARE(header->sectionSize(i), widths.at(i));
    }
    QCOMPARE(Form1.M3FileList->BorderWidth(), 8);
    QCOMPARE(Form1.M3FileList->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(Form1.M3FileList->selectionBehavior(), QAbstractItemView::SelectRows);
}

void TestWindow::windowPlacement()
{
    TForm1 Form1;
    Form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form1));
    const QPoint screenCentre = Form1.screen()->availableGeometry().center();
    // QTRY_VERIFY polls because the window manager may move the window after it is exposed. The
    // 2-pixel Manhattan tolerance allows an offset of 1 pixel on both axes, such as the rounding
    // left by an odd size.
    QTRY_VERIFY((Form1.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
    QVERIFY(Form1.minimumSize() != Form1.maximumSize()); // a sizable border
}

void TestWindow::layoutOnResize_data()
{
    QTest::addColumn<QSize>("size");
    // Sizes below the window's minimum are raised by the test itself before use.
    QTest::newRow("as designed") << QSize(513, 348);
    QTest::newRow("tiny") << QSize(120, 100);
    QTest::newRow("large") << QSize(1200, 800);
    QTest::newRow("wide and low") << QSize(900, 220);
    QTest::newRow("narrow") << QSize(320, 400);
}

// The toolbar stays at the top, the status bar at the bottom, the list fills the rest.
void TestWindow::layoutOnResize()
{
    QFETCH(QSize, size);
    TForm1 Form1;
    Form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form1));
    // expandedTo takes the larger value on each axis. With a minimum hint of, say, 400 x 200,
    // "tiny" becomes 400 x 200 and "wide and low" stays 900 x 220.
    size = size.expandedTo(Form1.minimumSizeHint()); // no smaller than the window allows
    Form1.resize(size);
    QTRY_COMPARE(Form1.size(), size);
    // The layout settles only after the resize event is processed, so this waits for it. bottom()
    // is inclusive, hence height - 1.
    QTRY_COMPARE(Form1.StatusBar1->geometry().bottom(), size.height() - 1);
    const QRect tools = Form1.ToolsPanel->geometry();
    // The list may sit inside another widget, where geometry() is relative to that parent. mapTo
    // gives the list's position in the form's own coordinates, so all three rectangles can be
    // compared.
    const QRect list =
        Form1.M3FileList->mapTo(&Form1, QPoint(0, 0)) == QPoint()
            ? Form1.M3FileList->geometry()
            : QRect(Form1.M3FileList->mapTo(&Form1, QPoint(0, 0)), Form1.M3FileList->size());
    const QRect status = Form1.StatusBar1->geometry();
    QCOMPARE(tools.top(), 0);
    // The tools panel is a fixed 40-pixel band at every size; only the list grows and shrinks
    // vertically.
    QCOMPARE(tools.height(), 40);
    QCOMPARE(tools.width(), size.width());
    // Bottoms are inclusive, so a tools panel spanning rows 0 to 39 puts the list's top at 40. The
    // list's last row sits directly above the status bar, with no gap on either side.
    QCOMPARE(list.top(), tools.bottom() + 1);
    QCOMPARE(list.bottom() + 1, status.top());
    QCOMPARE(list.left(), 0);
    QCOMPARE(list.width(), size.width());
    QCOMPARE(status.height(), 19);
    QCOMPARE(status.width(), size.width());
}

// F2 edits the caption of the selected row; the row keeps its bytes, only the text shown
// changes. The other columns cannot be edited.
void TestWindow::editFirstColumnInPlace()
{
    TForm1 Form1;
    Form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form1));
    // SetItems loads the three sample rows straight into the list, without reading any playlist.
    Form1.M3FileList->Items()->SetItems(SampleRows());
    TListView *list = Form1.M3FileList;
    list->setFocus();
    // Row 1, column 0 is the caption of the second row.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_F2);
    // The inline editor is a QLineEdit child of the view; null here means that F2 did not start
    // editing.
    auto *editor = list->findChild<QLineEdit *>();
    QVERIFY(editor);
    // This polls because the editor may be shown only after pending events have run.
    QTRY_VERIFY(editor->isVisible());
    editor->setText(QStringLiteral("Осень (концерт)")); // QTest types ASCII only
    // Return commits the edit into the model.
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("Осень (концерт)"));
    // The item still holds its original bytes for both caption and path, so only the displayed
    // text took the edit.
    QCOMPARE(list->Items()->Item(1).Caption, QByteArray("ДДТ — Осень"));
    QCOMPARE(list->Items()->Item(1).SubItem1, QByteArray("music/02 Осень.mp3"));

    // F2 on column 1 must not open an editor.
    list->setCurrentIndex(list->model()->index(0, 1));
    QTest::keyClick(list, Qt::Key_F2);
    QCOMPARE(QApplication::focusWidget(), list); // no editor took the keyboard
    // The path cell still shows its original text.
    QCOMPARE(list->model()->index(0, 1).data().toString(),
             QStringLiteral("music/01 Группа крови.mp3"));
}

// Saves the window at start and with a few rows, for people to look at.
void TestWindow::screenshots()
{
    // Screenshots go under LISTHAULER_BUILD_DIR, or under the current directory when that variable
    // is unset.
    const QString dir = qEnvironmentVariable("LISTHAULER_BUILD_DIR", QDir::currentPath()) +
                        QStringLiteral("/screenshots");
    // mkpath also succeeds when the folder already exists.
    QVERIFY(QDir().mkpath(dir));
    TForm1 Form1;
    Form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form1));
    // grab renders the window into a pixmap; if saving it fails, the test fails.
    QVERIFY(Form1.grab().save(dir + QStringLiteral("/window-start.png")));
    Form1.M3FileList->Items()->SetItems(SampleRows());
    // The counter panels are set by hand so that the second picture shows counts other than zero.
    Form1.Panel1->setText(QStringLiteral("3"));
    Form1.Panel3->setText(QStringLiteral("1"));
    // Selecting the first row makes the highlight visible in the picture.
    Form1.M3FileList->setCurrentIndex(Form1.M3FileList->model()->index(0, 0));
    QVERIFY(Form1.grab().save(dir + QStringLiteral("/window-rows.png")));
    qInfo("screenshots in %s", qPrintable(dir));
}

int main(int argc, char **argv)
{
    // The program's own application class is created before any test runs, and qExec then runs the
    // slots in the order they are declared.
    TApplication app(argc, argv);
    TestWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window.moc"
