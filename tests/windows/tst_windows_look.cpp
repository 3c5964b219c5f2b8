// How the window draws on Windows' own platform (run under Wine on its display: Qt's offscreen
// platform has no fonts there), with the look the program sets at start-up: edit fields show
// their text, set or typed, in one face for Latin and Cyrillic letters, and a tooltip's text
// stands apart from its background. Each case saves what it looked at under screenshots/ in
// the build tree.
#include "app/ConversionSettings.h"
#include "app/Form1.h"
#include "app/OptionsDialog.h"
#include "app/StartLook.h"
#include "platform/widgets/OpenDialog.h"
#include "tests/widgets/ModalDriver.h"

#include <QComboBox>
#include <QDir>
#include <QGlyphRun>
#include <QHash>
#include <QLineEdit>
#include <QRawFont>
#include <QSpinBox>
#include <QStyle>
#include <QTest>
#include <QTextLayout>
#include <QToolTip>

#include <optional>

namespace {

QString ShotPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("LISTHAULER_BUILD_DIR", QDir::currentPath()) +
                        QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/windows-") + name + QStringLiteral(".png");
}

// Grey levels apart for what a reader tells from its background: Windows' own grey tooltip text
// (#575757 on white) is 168 apart, the pale grey of Wine's light theme (#a6a6a6) only 89.
constexpr int kInk = 100;

// Where in `area` of `image` something is drawn apart from the area's background (the colour
// most of it has); empty when nothing is.
QRect InkIn(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> seen;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++seen[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAbs(qGray(image.pixel(x, y)) - qGray(background)) >= kInk)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// A widget's rectangle in the picture of `window`, its frame left out.
QRect InPicture(const QWidget *widget, const QWidget *window, const QImage &picture)
{
    const qreal ratio = picture.devicePixelRatio();
    const QRect at =
        QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(2, 2, -2, -2);
    return QRect(QPoint(qRound(at.left() * ratio), qRound(at.top() * ratio)),
                 QSize(qRound(at.width() * ratio), qRound(at.height() * ratio)))
        .intersected(picture.rect());
}

// What a case looked at: its window's picture, the field in it and the field's text and font.
struct FieldShot {
    QImage picture;
    QRect field;
    QString text;
    QFont font;
};

FieldShot Shoot(const QLineEdit *field, QWidget *window, const QString &name)
{
    const QPixmap pixmap = window->grab();
    pixmap.save(ShotPath(name));
    FieldShot shot{pixmap.toImage(), {}, field->text(), field->font()};
    shot.field = InPicture(field, window, shot.picture);
    return shot;
}

// The options dialog with leveling on: the loudness box beside «Выравнивать громкость».
std::optional<FieldShot> LoudnessBox()
{
    ConversionSettings conversion;
    TOptionsDialog dialog({true, true, PlaylistForm::M3u8, true}, nullptr, &conversion);
    if (!dialog.ConvertGroup())
        return std::nullopt;
    dialog.findChild<QComboBox *>(QStringLiteral("level"))->setCurrentIndex(1);
    auto *loudness = dialog.findChild<QSpinBox *>(QStringLiteral("loudness"));
    loudness->setValue(-16);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return std::nullopt;
    return Shoot(loudness->findChild<QLineEdit *>(), &dialog, QStringLiteral("options-dialog"));
}

// The caption of a row being edited after F2, typed.
std::optional<FieldShot> TypedTitle(const QString &typed)
{
    TForm1 Form1;
    Form1.show();
    if (!QTest::qWaitForWindowExposed(&Form1))
        return std::nullopt;
    Form1.M3FileList->Items()->SetItems({{"Кино — Группа крови", "Группа крови.mp3",
                                          "C:/m/Группа крови.mp3", QStringLiteral("Eсть"), 21, 4}});
    TListView *list = Form1.M3FileList;
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_F2);
    auto *editor = list->findChild<QLineEdit *>();
    if (!editor || !QTest::qWaitFor([editor] { return editor->isVisible(); }))
        return std::nullopt;
    QTest::keyClicks(editor, typed);
    return Shoot(editor, &Form1, QStringLiteral("title-editor"));
}

// «Имя файла:» of the open dialog, typed.
std::optional<FieldShot> TypedFileName(const QString &typed)
{
    std::optional<FieldShot> shot;
    const ModalAnswer answer = WhenModal<QFileDialog>([&shot, typed](QFileDialog *dialog) {
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
            QTest::keyClicks(name, typed);
            shot = Shoot(name, dialog, QStringLiteral("open-dialog"));
        }
        dialog->reject();
    });
    TOpenDialog open(nullptr);
    open.Filter = {QStringLiteral("Списки (*.m3u *.m3u8)")};
    open.InitialDir = QDir::tempPath();
    open.Execute();
    return shot;
}

} // namespace

class TestWindowsLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { EndOfModalTest(); }
    void fieldsShowTheirText_data();
    void fieldsShowTheirText();
    void oneFaceForLatinAndCyrillic_data();
    void oneFaceForLatinAndCyrillic();
    void tooltipTextStandsOut();
};

void TestWindowsLook::initTestCase()
{
    UseSystemLook(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    qInfo("style %s, font %s", qPrintable(QApplication::style()->name()),
          qPrintable(QApplication::font().toString()));
}

void TestWindowsLook::fieldsShowTheirText_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("loudness box") << 0 << QStringLiteral("-16 LUFS");
    QTest::newRow("title typed after F2") << 1 << QStringLiteral("Live 1987");
    QTest::newRow("file name typed") << 2 << QStringLiteral("list 2.m3u8");
}

// The field holds its text and its picture shows it: ink across at least half the width the
// text takes in the field's font (a text cursor alone is one pixel wide).
void TestWindowsLook::fieldsShowTheirText()
{
    QFETCH(int, field);
    QFETCH(QString, expected);
    const std::optional<FieldShot> shot = field == 0   ? LoudnessBox()
                                          : field == 1 ? TypedTitle(expected)
                                                       : TypedFileName(expected);
    if (!shot && field == 0)
        QSKIP("this build converts nothing: the options dialog has no loudness box");
    QVERIFY(shot.has_value());
    QCOMPARE(shot->text, expected);
    const QRect ink = InkIn(shot->picture, shot->field);
    const int wide = QFontMetrics(shot->font).horizontalAdvance(expected);
    QVERIFY2(ink.width() * 2 >= qRound(wide * shot->picture.devicePixelRatio()),
             qPrintable(QStringLiteral("ink %1 px wide in the field at %2,%3 %4x%5, the text %6 px")
                            .arg(ink.width())
                            .arg(shot->field.x())
                            .arg(shot->field.y())
                            .arg(shot->field.width())
                            .arg(shot->field.height())
                            .arg(wide)));
}

void TestWindowsLook::oneFaceForLatinAndCyrillic_data()
{
    QTest::addColumn<QByteArray>("widgetClass");
    QTest::newRow("the window's text") << QByteArray();
    QTest::newRow("tooltips") << QByteArray("QTipLabel");
    QTest::newRow("message boxes") << QByteArray("QMessageBox");
    QTest::newRow("menus") << QByteArray("QMenu");
}

// «Каталог: Abc 123» is laid out in one face, one that has both alphabets, not Latin letters
// and digits in one font and Cyrillic in a fallback beside them.
void TestWindowsLook::oneFaceForLatinAndCyrillic()
{
    QFETCH(QByteArray, widgetClass);
    const QFont font =
        widgetClass.isEmpty() ? QApplication::font() : QApplication::font(widgetClass.constData());
    QTextLayout layout(QStringLiteral("Каталог: Abc 123"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        if (!faces.contains(run.rawFont().familyName()))
            faces.append(run.rawFont().familyName());
    }
    QVERIFY2(faces.size() == 1,
             qPrintable(font.toString() + QStringLiteral(": ") + faces.join(QStringLiteral(", "))));
}

// A tooltip of the options dialog, as the system draws it: its text stands apart from its
// background.
void TestWindowsLook::tooltipTextStandsOut()
{
    TOptionsDialog dialog({true, true, PlaylistForm::M3u8, true});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *number = dialog.findChild<QWidget *>(QStringLiteral("numberCheck"));
    QToolTip::showText(number->mapToGlobal(QPoint(4, 4)), number->toolTip(), number);
    QWidget *tip = nullptr;
    QTRY_VERIFY((tip = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                return w;
        return static_cast<QWidget *>(nullptr);
    }()));
    const QPixmap pixmap = tip->grab();
    pixmap.save(ShotPath(QStringLiteral("tooltip")));
    const QImage picture = pixmap.toImage();
    const QRect ink = InkIn(picture, InPicture(tip, tip, picture));
    QToolTip::hideText();
    QVERIFY2(ink.width() * 2 >= picture.width(),
             qPrintable(QStringLiteral("ink %1 px wide in a tooltip %2 px wide")
                            .arg(ink.width())
                            .arg(picture.width())));
}

QTEST_MAIN(TestWindowsLook)
#include "tst_windows_look.moc"
