// Open on a slow file system: the read runs beside the window, a progress dialog with the
// entries checked of those found shows up for a read that lasts, no other command starts
// meanwhile, and «Отмена» leaves the window exactly as it was, whether the playlist came
// through Open or was dropped on the window.
#include "app/Form1.h"
#include "engine/fs/FolderLock.h"
#include "platform/widgets/Application.h"
#include "tests/SlowMount.h"
#include "tests/TestSystem.h"
#include "tests/app/WindowState.h"
#include "tests/widgets/ModalDriver.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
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

// A small local playlist (two files, one missing), and a large one on the slow mount.
class Fixture {
public:
    explicit Fixture(int slowEntries = kSlowEntries, int delayUs = kDelayUs)
    {
        root_ = TestPathBytes(dir_.path());
        const QByteArray source = root_ + "/share";
        QVERIFY(QDir().mkpath(TestPathText(source)));
        QVERIFY(WriteFile(root_ + "/a.mp3", "a"));
        QVERIFY(WriteFile(root_ + "/b.mp3", "b"));
        QVERIFY(WriteFile(root_ + "/local.m3u", "#EXTM3U\n#EXTINF:1,A\na.mp3\nb.mp3\nnone.mp3\n"));
        QByteArray slow = "#EXTM3U\n";
        slow.reserve(slowEntries * 32);
        for (int i = 0; i < slowEntries; ++i) {
            const QByteArray name = "t" + QByteArray::number(i) + ".mp3";
            if (i % 5 != 0)
                QVERIFY(WriteFile(source + '/' + name, {}));
            slow += "#EXTINF:10,Track " + QByteArray::number(i) + '\n' + name + '\n';
        }
        QVERIFY(WriteFile(source + "/slow.m3u", slow));
        // The same list beside, through a link to the share's folder as it is on the local
        // disk; moving the link onto the mount puts the library on the slow share.
        QVERIFY(WriteFile(root_ + "/linked.m3u", slow.replace("\nt", "\nlibrary/t")));
        QVERIFY(QFile::link(TestPathText(source), TestPathText(root_ + "/library")));
        mount_ = std::make_unique<SlowMount>(source, root_ + "/mnt", delayUs);
    }
    QByteArray Local() const { return root_ + "/local.m3u"; }
    QByteArray Slow() const { return root_ + "/mnt/slow.m3u"; }
    QByteArray Linked() const { return root_ + "/linked.m3u"; }
    void LibraryOnTheMount() const
    {
        QVERIFY(QFile::remove(TestPathText(root_ + "/library")));
        QVERIFY(QFile::link(TestPathText(root_ + "/mnt"), TestPathText(root_ + "/library")));
    }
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
    void cleanup() { EndOfModalTest(); }
    void progressWhileReading();
    void cancelLeavesWindowAsItWas_data();
    void cancelLeavesWindowAsItWas();
    void copyPlanBesideTheWindow_data();
    void copyPlanBesideTheWindow();
    void copyWaitsForAnotherRun_data();
    void copyWaitsForAnotherRun();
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
// was, ready to copy, with nothing written to the folder. The progress is caught while the
// survey has not ended (fewer entries checked than found), however large the list.
void TestOpenAsync::copyPlanBesideTheWindow_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("delayUs");
    // Whether the survey outlasts the dialog's first refreshes for sure (seconds of checks).
    QTest::addColumn<bool>("lasting");
    QTest::newRow("3,000 entries") << kSlowEntries << kDelayUs << false;
    // Read from the local disk, then planned with the library on the slow share: a read of
    // 100,000 entries through the mount would take minutes on a busy machine.
    QTest::newRow("100,000 entries") << 100000 << 1000 << true;
}

void TestOpenAsync::copyPlanBesideTheWindow()
{
    QFETCH(int, entries);
    QFETCH(int, delayUs);
    QFETCH(bool, lasting);
    // Before 80,000 files are made for nothing.
    if (lasting && (!IsSuperUser() || !QFileInfo::exists(QStringLiteral("/dev/fuse"))))
        QSKIP("mounting the slow file system needs root and FUSE (Linux)");
    Fixture fx(entries, delayUs);
    if (!fx.Mount().Mounted())
        QSKIP(qPrintable(fx.Mount().Why()));
    TForm1 Form1;
    Form1.show();
    Form1.OpenPlaylist(lasting ? fx.Linked() : fx.Slow());
    QCOMPARE(Form1.M3FileList->model()->rowCount(), entries);
    if (lasting)
        fx.LibraryOnTheMount();
    const WindowState before = StateOf(Form1);
    const QString stick = fx.Stick();

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    QString label, title;
    bool closed = true, surveying = false;
    ModalAnswer cancelled;
    const auto chosen = WhenModal<QFileDialog>([&](QFileDialog *d) {
        cancelled = WhenModal<QProgressDialog>([&](QProgressDialog *dialog) {
            title = dialog->windowTitle();
            const int seen = ticks;
            // The survey is on a worker: timers of the window's thread still fire, and the
            // label moves while it runs.
            QTRY_VERIFY(ticks > seen + 2);
            const QRegularExpression counted(QStringLiteral("^Проверено записей: (\\d+) из (\\d+)$"));
            QTRY_VERIFY_WITH_TIMEOUT(counted.match(dialog->labelText()).captured(1).toInt() > 0,
                                     60000);
            label = dialog->labelText();
            const QRegularExpressionMatch m = counted.match(label);
            surveying = m.captured(1).toInt() < m.captured(2).toInt();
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
                                    .arg(entries - (entries + 4) / 5))
                 .match(label)
                 .hasMatch(),
             qPrintable(label));
    if (lasting)
        QVERIFY2(surveying, qPrintable(label));
    QVERIFY(!closed);
    QVERIFY(StateOf(Form1) == before);
    QVERIFY(Form1.ButtCopy->isEnabled());
    QVERIFY(QDir(stick).isEmpty());
    QVERIFY(!QApplication::overrideCursor());
}

// Another run has the folder (the test holds its lock): the copy's progress dialog says so
// while it waits; «Отмена» leaves the window as it was with nothing written, and once the other
// run lets the folder go, the copy goes on by itself.
void TestOpenAsync::copyWaitsForAnotherRun_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("the other run ends") << false;
}

void TestOpenAsync::copyWaitsForAnotherRun()
{
    QFETCH(bool, cancel);
    Fixture fx(1, 0);
    TForm1 Form1;
    Form1.show();
    Form1.OpenPlaylist(fx.Local());
    const WindowState before = StateOf(Form1);
    const QString stick = fx.Stick();
    int err = 0;
    std::unique_ptr<FolderLock> other = FolderLock::TryTake(QFile::encodeName(stick), err);
    QVERIFY2(other, qPrintable(QString::number(err)));
    const QString waiting = QStringLiteral("Папку «") + QDir::toNativeSeparators(stick) +
                            QStringLiteral("» обновляет другая копия программы; ждём…");
    QString label;
    ModalAnswer answered, copied;
    const auto chosen = WhenModal<QFileDialog>([&](QFileDialog *d) {
        answered = WhenModal<QProgressDialog>([&](QProgressDialog *dialog) {
            QTRY_COMPARE_WITH_TIMEOUT(dialog->labelText(), waiting, 60000);
            label = dialog->labelText();
            if (cancel) {
                dialog->findChild<QPushButton *>()->click();
                return;
            }
            copied = WhenModal<QMessageBox>(
                [](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
            other.reset();
        });
        ChooseInFileDialog(d, stick);
    });
    QTest::mouseClick(Form1.ButtCopy, Qt::LeftButton);
    QVERIFY(*chosen);
    QVERIFY(answered && *answered);
    QCOMPARE(label, waiting);
    if (cancel) {
        QVERIFY(StateOf(Form1) == before);
        QVERIFY(Form1.ButtCopy->isEnabled());
        QVERIFY(QDir(stick).isEmpty());
    } else {
        QVERIFY(copied && *copied);
        QCOMPARE(QDir(stick).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
    }
    QVERIFY(!QApplication::overrideCursor());
}

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestOpenAsync test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_open_async.moc"
