// Open on a slow file system: the read runs beside the window, a progress dialog with the
// entries checked of those found shows up for a read that lasts, no other command starts
// meanwhile, and «Отмена» leaves the window exactly as it was, whether the playlist came
// through Open or was dropped on the window.
#include "app/Form1.h"
#include "platform/widgets/Application.h"
#include "tests/SlowMount.h"
#include "tests/TestSystem.h"
#include "tests/app/WindowState.h"
#include "tests/widgets/ModalDriver.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kSlowEntries = 3000;
constexpr int kDelayUs = 3000;

void WriteFile(const QByteArray &path, const QByteArray &content)
{
    QFile file(TestPathText(path));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(content), content.size());
}

// A small local playlist (two files, one missing), and a large one on the slow mount.
class Fixture {
public:
    Fixture()
    {
        root_ = TestPathBytes(dir_.path());
        const QByteArray source = root_ + "/share";
        QVERIFY(QDir().mkpath(TestPathText(source)));
        WriteFile(root_ + "/a.mp3", "a");
        WriteFile(root_ + "/b.mp3", "b");
        WriteFile(root_ + "/local.m3u", "#EXTM3U\n#EXTINF:1,A\na.mp3\nb.mp3\nnone.mp3\n");
        QByteArray slow = "#EXTM3U\n";
        for (int i = 0; i < kSlowEntries; ++i) {
            const QByteArray name = "t" + QByteArray::number(i) + ".mp3";
            if (i % 5 != 0)
                WriteFile(source + '/' + name, {});
            slow += "#EXTINF:10,Track " + QByteArray::number(i) + '\n' + name + '\n';
        }
        WriteFile(source + "/slow.m3u", slow);
        mount_ = std::make_unique<SlowMount>(source, root_ + "/mnt", kDelayUs);
    }
    QByteArray Local() const { return root_ + "/local.m3u"; }
    QByteArray Slow() const { return root_ + "/mnt/slow.m3u"; }
    QString Stick() const
    {
        const QString stick = QFile::decodeName(root_ + "/stick");
        QDir().mkpath(stick);
        return stick;
    }
    const SlowMount &Mount() const { return *mount_; }

private:
    QTemporaryDir dir_;
    QByteArray root_;
    std::unique_ptr<SlowMount> mount_;
};

void Drop(TForm1 &Form1, const QByteArray &fileName)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(TestPathText(fileName))});
    const QPoint at = Form1.M3FileList->mapTo(&Form1, Form1.M3FileList->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Form1, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Form1, &drop);
}

} // namespace

class TestOpenAsync : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallModalWatchdog(); }
    void progressWhileReading();
    void cancelLeavesWindowAsItWas_data();
    void cancelLeavesWindowAsItWas();
    void copyPlanBesideTheWindow();
};

// The dialog counts entries checked of entries found; the rows follow once the read is over.
void TestOpenAsync::progressWhileReading()
{
    Fixture fx;
    if (!fx.Mount().Mounted())
        QSKIP(qPrintable(fx.Mount().Why()));
    TForm1 Form1;
    Form1.show();
    QString label;
    bool closed = true, painted = false;
    const auto shown = WhenModal<QProgressDialog>(
        [&](QProgressDialog *dialog) {
            label = dialog->labelText();
            QCOMPARE(dialog->findChild<QPushButton *>()->text(), QStringLiteral("Отмена"));
            closed = Form1.close(); // no other command while one runs
            Form1.M3FileList->repaint();
            painted = true; // the window still paints: the read is not on its thread
        },
        60000); // the read goes on after the answer: a busy machine may take a while
    Form1.OpenPlaylist(fx.Slow());
    QVERIFY(*shown);
    QVERIFY(painted);
    QVERIFY(!closed);
    QVERIFY(Form1.isVisible());
    QVERIFY2(QRegularExpression(QStringLiteral("^Проверено записей: \\d+ из \\d+$"))
                 .match(label)
                 .hasMatch(),
             qPrintable(label));
    QCOMPARE(Form1.M3FileList->model()->rowCount(), kSlowEntries);
    QCOMPARE(Form1.Panel1->text(), QString::number(kSlowEntries));
    QCOMPARE(Form1.Panel3->text(), QString::number(kSlowEntries / 5));
    QVERIFY(Form1.ButtCopy->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

void TestOpenAsync::cancelLeavesWindowAsItWas_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::newRow("open") << false;
    QTest::newRow("drop") << true;
}

void TestOpenAsync::cancelLeavesWindowAsItWas()
{
    QFETCH(bool, dropped);
    Fixture fx;
    if (!fx.Mount().Mounted())
        QSKIP(qPrintable(fx.Mount().Why()));
    TForm1 Form1;
    Form1.show();
    Form1.OpenPlaylist(fx.Local());
    const WindowState before = StateOf(Form1);
    QCOMPARE(before.rows.size(), 3);
    QVERIFY(before.pending.has_value());

    const auto cancelled = WhenModal<QProgressDialog>(
        [](QProgressDialog *dialog) { dialog->findChild<QPushButton *>()->click(); });
    if (dropped)
        Drop(Form1, fx.Slow());
    else
        Form1.OpenPlaylist(fx.Slow());
    QVERIFY(*cancelled);
    QVERIFY(StateOf(Form1) == before);
    QVERIFY(!QApplication::overrideCursor());
    // And the window takes the next command as usual.
    Form1.OpenPlaylist(fx.Local());
    QVERIFY(StateOf(Form1) == before);
}

// Copy plans the folder (every source looked at again, on the slow share) beside the window:
// the same progress shows, the event loop keeps turning, and «Отмена» leaves the window as it
// was, ready to copy, with nothing written to the folder.
void TestOpenAsync::copyPlanBesideTheWindow()
{
    Fixture fx;
    if (!fx.Mount().Mounted())
        QSKIP(qPrintable(fx.Mount().Why()));
    TForm1 Form1;
    Form1.show();
    Form1.OpenPlaylist(fx.Slow());
    QCOMPARE(Form1.M3FileList->model()->rowCount(), kSlowEntries);
    const WindowState before = StateOf(Form1);
    const QString stick = fx.Stick();

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    QString label, title;
    bool closed = true;
    std::shared_ptr<bool> cancelled;
    const auto chosen = WhenModal<QFileDialog>([&](QFileDialog *d) {
        cancelled = WhenModal<QProgressDialog>([&](QProgressDialog *dialog) {
            title = dialog->windowTitle();
            const int seen = ticks;
            // The survey is on a worker: timers of the window's thread still fire.
            QTRY_VERIFY(ticks > seen + 2);
            label = dialog->labelText();
            closed = Form1.close();
            dialog->findChild<QPushButton *>()->click();
        });
        ticker.start(10);
        ChooseInFileDialog(d, stick);
    });
    QTest::mouseClick(Form1.ButtCopy, Qt::LeftButton);
    QVERIFY(*chosen);
    QVERIFY(cancelled && *cancelled);
    QCOMPARE(title, QStringLiteral("Подготовка копирования"));
    QVERIFY2(QRegularExpression(QStringLiteral("^Проверено записей: \\d+ из %1$")
                                    .arg(kSlowEntries - kSlowEntries / 5))
                 .match(label)
                 .hasMatch(),
             qPrintable(label));
    QVERIFY(!closed);
    QVERIFY(StateOf(Form1) == before);
    QVERIFY(Form1.ButtCopy->isEnabled());
    QVERIFY(QDir(stick).isEmpty());
    QVERIFY(!QApplication::overrideCursor());
}

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestOpenAsync test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_open_async.moc"
