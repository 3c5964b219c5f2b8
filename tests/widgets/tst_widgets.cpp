// The stand-ins for the class library: application object with its exception display, the
// message box, the folder browser, the open dialog, FileExists, StrToInt, the image list and
// the report list view.
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/OpenDialog.h"
#include "platform/widgets/SysUtils.h"
#include "tests/TestSystem.h"
#include "tests/widgets/ModalDriver.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>


namespace {

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
    QPoint centre;
};

// Closes the next message box with its OK button and remembers what it showed.
ModalAnswer CloseNextBox(SeenBox &seen)
{
    // The answer runs inside the box's own loop, queued after its show event, so every field is
    // read while the box is still on screen; seen is captured by reference and must outlive the
    // returned handle, and the box must have an Ok button, since that button is clicked directly.
    return WhenModal<QMessageBox>([&seen](QMessageBox *box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = int(box->buttons().size());
        seen.modal = box->isModal();
        seen.centre = box->frameGeometry().center();
        box->button(QMessageBox::Ok)->click();
    });
}

// Reads the entry names the file dialog lists under its current root, found by the list view's
// object name, and sorts them so a comparison does not depend on the model's order; with no child
// of that name it returns an empty list.
QStringList ShownNames(QFileDialog *dialog)
{
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    QStringList names;
    if (!list)
        return names;
    // Only column 0 of the rows under rootIndex is read, so the names are the entries of the
    // folder shown and not the rest of the file system model.
    for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
        names << list->model()->index(r, 0, list->rootIndex()).data().toString();
    names.sort();
    return names;
}

} // namespace

// Each private slot is a test, and cleanup() runs after each one, so EndOfModalTest disarms every
// driver a test armed and closes its leftover dialog before the next test starts.
class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // This also runs after each data row, so a leftover driver or dialog from one row never
    // reaches the next.
    void cleanup() { EndOfModalTest(); }
    void showMessage();
    void exceptionDisplay_data();
    void exceptionDisplay();
    void russianTranslations();
    void strToInt_data();
    void strToInt();
    void fileExists_data();
    void fileExists();
    void selectDirectoryConfirm();
    void selectDirectoryCancel();
    void openDialogFilters_data();
    void openDialogFilters();
    void openDialogCancel();
    void openDialogStartsWhereTheLastFileWas();
    void imageList();
    void listItems();
    void listEditChangesOnlyWhatIsShown();
    void listViewColumns();
};

// The title and translations set here are read by later tests: the message boxes must carry this
// title, and russianTranslations expects the translated Cancel text.
void TestWidgets::initTestCase()
{
    // A failed check here stops the whole case; qApp must be the TApplication made in main.
    auto *app = qobject_cast<TApplication *>(qApp);
    QVERIFY(app);
    app->SetTitle(QStringLiteral("Listhauler"));
    QVERIFY(app->LoadRussianTranslations());
}

// The driver is armed before ShowMessage because it takes only a box shown after arming; QVERIFY,
// not QTRY_VERIFY, relies on ShowMessage returning only after its box was answered.
void TestWidgets::showMessage()
{
    SeenBox seen;
    auto done = CloseNextBox(seen);
    ShowMessage(QStringLiteral("Скопированно..."));
    QVERIFY(*done);
    QCOMPARE(seen.title, QStringLiteral("Listhauler"));
    QCOMPARE(seen.text, QStringLiteral("Скопированно..."));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, 1);
    QVERIFY(seen.modal);
    // The box's centre may be off the available area's centre by at most 2 pixels summed over x
    // and y: a centre at (961, 540) against (960, 540) has a manhattanLength of 1 and passes.
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((seen.centre - screenCentre).manhattanLength() <= 2,
             "the box is centred on the screen");
}

// The program exception is the one StrToInt throws for "x", whose message must be shown; any other
// thrown value, here an int, must still give a box, with empty text.
void TestWidgets::exceptionDisplay_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program exception") << true << QStringLiteral("«x» не является целым числом");
    QTest::newRow("anything else") << false << QString();
}

// What escapes an event handler is shown with the application title, and the program goes on.
void TestWidgets::exceptionDisplay()
{
    QFETCH(bool, standard);
    QFETCH(QString, expected);
    SeenBox seen;
    auto done = CloseNextBox(seen);
    bool after = false;
    // Throwing from a zero-delay timer makes the exception escape an event handler rather than
    // this test function, and the box is shown from inside that dispatch.
    QTimer::singleShot(0, qApp, [standard] {
        if (standard)
            StrToInt(QStringLiteral("x"));
        else
            throw 42;
    });
    // After turns true only if the event loop still dispatches later timers, which proves the
    // program went on after the exception.
    QTimer::singleShot(50, qApp, [&after] { after = true; });
    // QTRY_VERIFY spins the event loop, which is what fires both timers; a plain QVERIFY would
    // check before anything was thrown.
    QTRY_VERIFY(*done);
    QTRY_VERIFY(after);
    QCOMPARE(seen.title, QStringLiteral("Listhauler"));
    QCOMPARE(seen.text, expected);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, 1);
}

void TestWidgets::russianTranslations()
{
    // The box is never shown; only the standard button's text is read, which comes from the
    // translations loaded in initTestCase.
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
}

// Invalid rows carry 0 just to fill the column, since they expect an Exception instead;
// 99999999999 is past the int maximum 2147483647, so it must be refused, while surrounding spaces
// are accepted.
void TestWidgets::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("count") << "99999" << true << 99999;
    QTest::newRow("negative") << "-3" << true << -3;
    QTest::newRow("spaces around") << " 12 " << true << 12;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("word") << "Нет" << false << 0;
    QTest::newRow("fraction") << "1.5" << false << 0;
    QTest::newRow("too large") << "99999999999" << false << 0;
}

void TestWidgets::strToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    if (valid) {
        QCOMPARE(StrToInt(text), value);
        return;
    }
    try {
        StrToInt(text);
        QFAIL("no exception");
    } catch (const Exception &e) {
        // The message must quote the text in «»: for "1.5" it must contain «1.5», and for the
        // empty row an empty «».
        QVERIFY(e.Message().contains(u'«' + text + u'»'));
    }
}

// Names are bytes, so one that is not valid UTF-8 and one with an embedded NUL reach FileExists
// unchanged; the explicit length 13 keeps the NUL and the four bytes after it, and only something
// that resolves to a file counts as existing.
void TestWidgets::fileExists_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("regular file") << QByteArray("song.mp3") << true;
    QTest::newRow("empty file") << QByteArray("empty.mp3") << true;
    QTest::newRow("non-UTF-8 name") << QByteArray("\xcf\xe5\xf1\xed\xff.mp3") << true;
    QTest::newRow("folder") << QByteArray("folder") << false;
    QTest::newRow("missing") << QByteArray("gone.mp3") << false;
    QTest::newRow("link to a file") << QByteArray("link.mp3") << true;
    QTest::newRow("dangling link") << QByteArray("dangling.mp3") << false;
    QTest::newRow("NUL inside") << QByteArray("song.mp3\0.txt", 13) << false;
}

void TestWidgets::fileExists()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, exists);
    // Each data row gets a fresh temporary folder, which is removed when the row ends.
    QTemporaryDir dir;
    const auto path = [&](const QByteArray &file) -> QByteArray {
        return TestPathBytes(dir.path()) + '/' + file;
    };
    for (const QByteArray &file : {QByteArray("song.mp3"), QByteArray("empty.mp3"),
                                   QByteArray("\xcf\xe5\xf1\xed\xff.mp3")}) {
        // Only song.mp3 gets content, so the empty.mp3 row checks that a zero-length file still
        // exists.
        QVERIFY(WriteFile(path(file), file == "song.mp3" ? "ID3" : ""));
    }
    QVERIFY(MakeBytesFolder(path("folder")));
    // The guard is declared after dir, so it runs first on every exit, including a failed check or
    // QSKIP below, and removes the byte-named file before the folder is deleted.
    const auto clean = qScopeGuard([&] {
        RemoveBytesFile(path("\xcf\xe5\xf1\xed\xff.mp3")); // QDir cannot name it to remove it
    });
    // The links are made only for the link rows; where MakeSymlink cannot make one, the row is
    // skipped with its reason instead of failing.
    if (name.endsWith("link.mp3") || name.startsWith("dangling")) {
        if (const QString why = MakeSymlink(path("song.mp3"), path("link.mp3")); !why.isEmpty())
            QSKIP(qPrintable(why));
        // This link points at a path that is never created, so it dangles.
        QVERIFY(MakeSymlink(path("nowhere"), path("dangling.mp3")).isEmpty());
    }
    QCOMPARE(FileExists(path(name)), exists);
    // An empty name must never count as existing; this is checked once per row.
    QVERIFY(!FileExists(QByteArray()));
}

void TestWidgets::selectDirectoryConfirm()
{
    QTemporaryDir dir;
    // A folder name that is not plain ASCII checks that the chosen path comes back as the bytes
    // TestPathBytes gives for it, and the plain file beside it gives the dialog something to hide.
    const QString target = dir.filePath(QStringLiteral("Флешка"));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("a file.txt")), {}));
    QString caption;
    bool foldersOnly = false, noNewFolder = false;
    // The dialog's settings are recorded while it is open: folders only means Directory mode
    // together with ShowDirsOnly, and ReadOnly is checked as the no-new-folder setting.
    auto done = WhenModal<QFileDialog>([&](QFileDialog *d) {
        caption = d->windowTitle();
        foldersOnly =
            d->fileMode() == QFileDialog::Directory && d->testOption(QFileDialog::ShowDirsOnly);
        noNewFolder = d->testOption(QFileDialog::ReadOnly);
        ChooseInFileDialog(d, target);
    });
    // The sentinel value must be replaced on acceptance; the cancel test below proves it is left
    // alone otherwise.
    QByteArray chosen = "untouched";
    QVERIFY(SelectDirectory(QStringLiteral("Выберите каталог :"), QString(), chosen));
    QVERIFY(*done);
    QCOMPARE(caption, QStringLiteral("Выберите каталог :"));
    QVERIFY(foldersOnly);
    QVERIFY(noNewFolder);
    QCOMPARE(chosen, TestPathBytes(target));
}

void TestWidgets::selectDirectoryCancel()
{
    // Rejecting from the dialog's own loop makes SelectDirectory return false.
    auto done = WhenModal<QFileDialog>([](QFileDialog *d) { d->reject(); });
    QByteArray chosen = "untouched";
    QVERIFY(!SelectDirectory(QStringLiteral("Выберите каталог :"), QString(), chosen));
    QVERIFY(*done);
    QCOMPARE(chosen, QByteArray("untouched"));
}

void TestWidgets::openDialogFilters_data()
{
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QStringList>("shown");
    // Only the filter at filterIndex applies: the M3U and M3U8 files in any case plus the sub
    // folder, or the two PLS files plus sub, with the txt and mp3 files never listed; the lists
    // are already sorted to match ShownNames.
    QTest::newRow("M3U, any case") << 0 << QStringList{"A.M3U", "b.m3u", "c.M3u8", "d.m3u8", "sub"};
    QTest::newRow("PLS, any case") << 1 << QStringList{"E.PLS", "f.pls", "sub"};
}

// Both filters read "Winamp Play List"; a playlist is offered whatever the case of its name.
void TestWidgets::openDialogFilters()
{
    QFETCH(int, filterIndex);
    QFETCH(QStringList, shown);
    QTemporaryDir dir;
    for (const char *name :
         {"A.M3U", "b.m3u", "c.M3u8", "d.m3u8", "E.PLS", "f.pls", "g.txt", "h.mp3"})
        QVERIFY(WriteFile(dir.filePath(QString::fromLatin1(name)), {}));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QWidget owner;
    TOpenDialog dialog(&owner);
    dialog.Filter = {QStringLiteral("Winamp Play List (*.m3u *.m3u8)"),
                     QStringLiteral("Winamp Play List (*.pls)")};
    dialog.FilterIndex = filterIndex;
    // Starting in the temporary folder means the listing holds only the files written above.
    dialog.InitialDir = dir.path();
    QStringList names, filters;
    QString selectedFilter;
    auto done = WhenModal<QFileDialog>([&](QFileDialog *d) {
        // The file model fills the list in the background.
        (void)QTest::qWaitFor([&] { return ShownNames(d).size() >= shown.size(); }, 5000);
        names = ShownNames(d);
        filters = d->nameFilters();
        selectedFilter = d->selectedNameFilter();
        // The first expected name is always a file that passes the active filter, so accepting it
        // is allowed by the dialog.
        ChooseInFileDialog(d, dir.filePath(shown.first()));
    });
    QVERIFY(dialog.Execute());
    QVERIFY(*done);
    QCOMPARE(names, shown);
    // Both filters must be offered exactly as given, even though their labels are the same, and
    // the one at FilterIndex must be the selected one.
    QCOMPARE(filters, dialog.Filter);
    QCOMPARE(selectedFilter, dialog.Filter.at(filterIndex));
    QCOMPARE(dialog.FileName, TestPathBytes(dir.filePath(shown.first())));
}

void TestWidgets::openDialogCancel()
{
    QWidget owner;
    TOpenDialog dialog(&owner);
    // The sentinel proves that a cancelled Execute leaves FileName as it was.
    dialog.FileName = "before";
    auto done = WhenModal<QFileDialog>([](QFileDialog *d) { d->reject(); });
    QVERIFY(!dialog.Execute());
    QVERIFY(*done);
    QCOMPARE(dialog.FileName, QByteArray("before"));
}

// The first Execute has no InitialDir and must start in the current folder; the next one must
// start in the chosen file's folder, even after SelectDirectory has chosen another folder in
// between.
void TestWidgets::openDialogStartsWhereTheLastFileWas()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("lists")));
    const QString list = dir.filePath(QStringLiteral("lists/a.m3u"));
    QVERIFY(WriteFile(list, {}));
    QWidget owner;
    TOpenDialog dialog(&owner);
    QString first, second;
    auto done = WhenModal<QFileDialog>([&](QFileDialog *d) {
        first = d->directory().absolutePath();
        ChooseInFileDialog(d, list);
    });
    QVERIFY(dialog.Execute());
    QVERIFY(*done);
    QCOMPARE(first, QDir::currentPath());
    // Another file dialog of the program (the folder browser) does not move it.
    auto browsed =
        WhenModal<QFileDialog>([&](QFileDialog *d) { ChooseInFileDialog(d, dir.path()); });
    QByteArray folder;
    QVERIFY(SelectDirectory(QStringLiteral("Выберите каталог :"), QString(), folder));
    QVERIFY(*browsed);
    done = WhenModal<QFileDialog>([&](QFileDialog *d) {
        second = d->directory().absolutePath();
        // Rejecting lets the test read where the dialog started without changing FileName, and
        // Execute returns false.
        d->reject();
    });
    QVERIFY(!dialog.Execute());
    QVERIFY(*done);
    QCOMPARE(second, QFileInfo(list).absolutePath());
}

// Each of the Count icons must render at 16×16 with at least 16 of its 256 pixels not fully
// transparent, and the indexes -1 and Count, one past either end, must give null icons.
void TestWidgets::imageList()
{
    TImageList images;
    for (int i = 0; i < TImageList::Count; ++i) {
        const QImage picture = images.Icon(i).pixmap(16, 16).toImage();
        QVERIFY2(!picture.isNull() && picture.size() == QSize(16, 16),
                 qPrintable(QString::number(i)));
        // Not blank: each picture draws something.
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                drawn += picture.pixelColor(x, y).alpha() > 0;
        QVERIFY2(drawn >= 16, qPrintable(QString::number(i)));
    }
    QVERIFY(images.Icon(-1).isNull());
    QVERIFY(images.Icon(TImageList::Count).isNull());
    // QIcon::pixmap returns a smaller pixmap when it has none that large, so each size must come
    // out whole.
    const QIcon icon = ApplicationIcon();
    for (int size : {16, 32, 48})
        QCOMPARE(icon.pixmap(size, size).size(), QSize(size, size));
}

void TestWidgets::listItems()
{
    TImageList images;
    TListItems items;
    items.SetColumnCaptions(
        {QStringLiteral("Файл"), QStringLiteral("Путь"), QStringLiteral("Состояние")});
    items.SetImages(images);
    // As the checks below show, the fields are the caption bytes, the shown path bytes, the full
    // path bytes, the state text, then the icon indexes for column 0 and column 2.
    TListItem utf8{"Кино — Группа крови",
                   "music/кино.mp3",
                   "/home/u/music/кино.mp3",
                   QStringLiteral("Eсть"),
                   21,
                   4};
    // This row's caption and path are single-byte text rather than UTF-8, and its empty full path
    // must leave column 1 without a tooltip.
    TListItem cp1251{"\xca\xe8\xed\xee", "\xea.mp3", "", QStringLiteral("Нет"), 21, 2};
    items.SetItems({utf8, cp1251});
    QCOMPARE(items.rowCount(), 2);
    QCOMPARE(items.columnCount(), 3);
    QCOMPARE(items.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Путь"));
    const auto cell = [&](int r, int c, int role = Qt::DisplayRole) {
        return items.index(r, c).data(role);
    };
    QCOMPARE(cell(0, 0).toString(), QStringLiteral("Кино — Группа крови"));
    QCOMPARE(cell(0, 1).toString(), QStringLiteral("music/кино.mp3"));
    QCOMPARE(cell(0, 2).toString(), QStringLiteral("Eсть"));
    // The cell shows the relative path, while its tooltip is the full path passed through Shown.
    QCOMPARE(cell(0, 1, Qt::ToolTipRole).toString(),
             Shown(QStringLiteral("/home/u/music/кино.mp3")));
    QCOMPARE(cell(1, 0).toString(), QStringLiteral("Кино")); // Windows-1251 bytes
    QCOMPARE(cell(1, 1).toString(), QStringLiteral("к.mp3"));
    QVERIFY(!cell(1, 1, Qt::ToolTipRole).isValid());
    QVERIFY(!cell(0, 1, Qt::DecorationRole).isValid());
    // Comparing cacheKey requires the model to return the image list's own icon, or a copy that
    // shares it, rather than an icon drawn anew.
    QCOMPARE(cell(0, 0, Qt::DecorationRole).value<QIcon>().cacheKey(), images.Icon(21).cacheKey());
    QCOMPARE(cell(0, 2, Qt::DecorationRole).value<QIcon>().cacheKey(), images.Icon(4).cacheKey());
    QCOMPARE(cell(1, 2, Qt::DecorationRole).value<QIcon>().cacheKey(), images.Icon(2).cacheKey());
    items.Clear();
    QCOMPARE(items.rowCount(), 0);
}

// Only the caption column is editable; an edit changes what is shown but not the item's Caption
// bytes, and a new SetItems drops the edit.
void TestWidgets::listEditChangesOnlyWhatIsShown()
{
    TListItems items;
    items.SetColumnCaptions(
        {QStringLiteral("Файл"), QStringLiteral("Путь"), QStringLiteral("Состояние")});
    items.SetItems({TListItem{"Title", "a.mp3", "/x/a.mp3", QStringLiteral("Eсть"), 21, 4}});
    QVERIFY(items.flags(items.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!(items.flags(items.index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(!(items.flags(items.index(0, 2)) & Qt::ItemIsEditable));
    QVERIFY(items.setData(items.index(0, 0), QStringLiteral("Моё название"), Qt::EditRole));
    QVERIFY(!items.setData(items.index(0, 1), QStringLiteral("b.mp3"), Qt::EditRole));
    QCOMPARE(items.index(0, 0).data().toString(), QStringLiteral("Моё название"));
    QCOMPARE(items.index(0, 1).data().toString(), QStringLiteral("a.mp3"));
    QCOMPARE(items.Item(0).Caption, QByteArray("Title"));
    // A new batch of rows forgets the edits of the old one.
    items.SetItems({TListItem{"Other", "b.mp3", "/x/b.mp3", QStringLiteral("Eсть"), 21, 4}});
    QCOMPARE(items.index(0, 0).data().toString(), QStringLiteral("Other"));
}

// The widths are given as text and must come out as those pixel sizes, and stay so after rows are
// loaded; 170 + 230 + 90 = 490 fits the 520-pixel window.
void TestWidgets::listViewColumns()
{
    TListView view;
    view.SetColumnWidths({QStringLiteral("170"), QStringLiteral("230"), QStringLiteral("90")});
    view.SetColumnCaptions(
        {QStringLiteral("Файл"), QStringLiteral("Путь"), QStringLiteral("Состояние")});
    view.resize(520, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto widths = [&] {
        return QList<int>{view.header()->sectionSize(0), view.header()->sectionSize(1),
                          view.header()->sectionSize(2)};
    };
    QCOMPARE(widths(), (QList<int>{170, 230, 90}));
    // Loading 1000 rows at once checks that a batch does not resize the columns.
    QList<TListItem> rows(1000, TListItem{"t", "p", "", QStringLiteral("Нет"), 21, 2});
    view.Items()->SetItems(rows);
    QCOMPARE(widths(), (QList<int>{170, 230, 90}));
    QVERIFY(view.uniformRowHeights());
    QVERIFY(!view.header()->isHidden());
    QCOMPARE(view.selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
    // Whole-row selection of one row: clicking a row selects all its cells and nothing else.
    const QRect second = view.visualRect(view.Items()->index(1, 1));
    // Clicking row 1's middle cell must select all 3 cells of row 1 and nothing from any other
    // row.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second.center());
    const QModelIndexList selected = view.selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 3);
    for (const QModelIndex &i : selected)
        QCOMPARE(i.row(), 1);
}

int main(int argc, char **argv)
{
    // The test runs under TApplication so that initTestCase's cast succeeds and escaping
    // exceptions reach its display; the modal Hub is made as this object's child the first time a
    // driver is armed.
    TApplication app(argc, argv);
    TestWidgets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_widgets.moc"
