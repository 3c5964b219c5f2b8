// SHFileOperationA with its real dialogs on the offscreen platform: each dialog is answered as
// it is shown, as a person would, while the engine waits on its worker thread.
#include "platform/shell/CopyDialogs.h"
#include "platform/shell/CopyProgressDialog.h"
#include "platform/shell/ShellApi.h"
#include "tests/TestSystem.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/widgets/ModalDriver.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Clicks, in order, the named button of each expected dialog class as it is shown.
class Answerer {
public:
    struct Step {
        QByteArray dialogClass;
        QString button;
    };
    // The driver hands every shown CopyQuestionDialog to Answer, but only while steps remain; once
    // the script is used up its predicate turns false and later dialogs are no longer taken by
    // this answerer.
    explicit Answerer(QList<Step> steps)
        : steps_(std::move(steps)), driver_(EveryModal<CopyQuestionDialog>(
                                        [this](CopyQuestionDialog *d) { Answer(d); },
                                        [this](CopyQuestionDialog *) { return !steps_.isEmpty(); }))
    {
    }
    QStringList messages; // the text of each dialog answered
    QStringList seen;     // class names of the dialogs answered
    bool Done() const { return steps_.isEmpty(); }

private:
    // The step is taken and the dialog's class and text are recorded before the class is checked,
    // so an unexpected dialog still shows up in `seen` for the failure message. A wrong class or a
    // button name that is not found both end in reject(), so a broken script fails the test
    // instead of leaving the copy waiting on a modal dialog.
    void Answer(CopyQuestionDialog *dialog)
    {
        if (steps_.isEmpty())
            return;
        const Step step = steps_.takeFirst();
        seen << QString::fromLatin1(dialog->metaObject()->className());
        messages << dialog->message();
        if (step.dialogClass != dialog->metaObject()->className()) {
            steps_.clear();
            dialog->reject(); // the test fails on `seen`; do not hang
            return;
        }
        auto *button = dialog->findChild<QPushButton *>(step.button);
        if (button)
            button->click();
        else
            dialog->reject();
    }

    // steps_ is declared before driver_, so it is built first; the driver's lambdas read steps_
    // through `this` from the moment the driver exists.
    QList<Step> steps_;
    ModalAnswer driver_;
};

// Builds the list pFrom expects: each path followed by a NUL, then one more NUL to end the list.
// For example, {"x", "y"} gives "x\0y\0\0"; an empty list gives a lone "\0", a list with no paths
// at all. The function returns SHFileOperationA's code.
int Copy(const QList<QByteArray> &sources, const QString &dst)
{
    QByteArray from;
    for (const QByteArray &s : sources)
        from += s + '\0';
    from += '\0';
    const QByteArray to = TestPathBytes(dst);
    // Value-initialised so every field not set below, the flags included, is zero.
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_COPY;
    op.pFrom = from.constData();
    op.pTo = to.constData();
    return SHFileOperationA(&op);
}

} // namespace

class TestShellDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QString src_, dst_;
    // init runs before every test function and every data row, so each row copies between its own
    // fresh src<n> and dst<n> folders inside the one temporary directory.
    int round_ = 0;
    QString S(const QString &n) const { return src_ + QLatin1Char('/') + n; }
    QString D(const QString &n) const { return dst_ + QLatin1Char('/') + n; }

private slots:
    void initTestCase() { InstallModalWatchdog(); }
    void cleanup() { EndOfModalTest(); }
    void init()
    {
        ++round_;
        src_ = tmp_.filePath(QStringLiteral("src%1").arg(round_));
        dst_ = tmp_.filePath(QStringLiteral("dst%1").arg(round_));
        QDir().mkpath(src_);
        QDir().mkpath(dst_);
    }

    // Each row copies a newer three-byte "new" over an older three-byte "old" of the same name;
    // `files` and `content` give what the destination holds after the chosen button.
    void clashDialog_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("replace") << "replaceButton" << int(ShellOk) << QStringList{"a.mp3"}
                                 << QByteArray("new");
        QTest::newRow("keep both") << "keepBothButton" << int(ShellOk)
                                   << QStringList{"a (2).mp3", "a.mp3"} << QByteArray("old");
        QTest::newRow("skip") << "skipButton" << int(ShellOk) << QStringList{"a.mp3"}
                              << QByteArray("old");
        QTest::newRow("cancel") << "cancelButton" << int(ShellCancelled) << QStringList{"a.mp3"}
                                << QByteArray("old");
    }
    void clashDialog()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        QFETCH(QStringList, files);
        QFETCH(QByteArray, content);
        QVERIFY(WriteFile(S("a.mp3"), "new", 1600000000));
        QVERIFY(WriteFile(D("a.mp3"), "old", 1500000000));
        QList<Answerer::Step> steps{{"ClashDialog", button}};
        // A skipped file is reported in a summary dialog after the clash dialog, so the script
        // must also dismiss that one or the copy would not return.
        if (button == "skipButton") // what was skipped is listed at the end
            steps.append({"CopySummaryDialog", QStringLiteral("okButton")});
        Answerer answerer(steps);
        QCOMPARE(Copy({TestPathBytes(S("a.mp3"))}, dst_), result);
        QVERIFY2(answerer.Done(), qPrintable(answerer.seen.join(QLatin1Char(' '))));
        // messages[0] is the clash dialog's text, which must name the destination path and a size;
        // both files are 3 bytes, so "3 байт" matches either of them.
        QVERIFY(answerer.messages[0].contains(Shown(D("a.mp3"))));
        QVERIFY(answerer.messages[0].contains(QStringLiteral("3 байт")));
        QCOMPARE(SortedEntries(dst_), files);
        QCOMPARE(ReadFile(D("a.mp3")), content);
    }

    void errorDialog_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("skip") << "skipButton" << int(ShellFilesFailed);
        QTest::newRow("cancel") << "cancelButton" << int(ShellCancelled);
    }
    void errorDialog()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        // A directory given as a source is the error here; b.mp3 comes after it in the list, so it
        // is copied only if the run goes past the error.
        QDir().mkpath(S("folder.mp3"));
        QVERIFY(WriteFile(S("b.mp3"), "b"));
        QList<Answerer::Step> steps{{"CopyErrorDialog", button}};
        // Only skip carries the run on to the end, where the summary dialog, messages[1], names
        // the failed source again.
        if (result == ShellFilesFailed)
            steps.append({"CopySummaryDialog", QStringLiteral("okButton")});
        Answerer answerer(steps);
        QCOMPARE(Copy({TestPathBytes(S("folder.mp3")), TestPathBytes(S("b.mp3"))}, dst_), result);
        QVERIFY2(answerer.Done(), qPrintable(answerer.seen.join(QLatin1Char(' '))));
        QVERIFY2(answerer.messages[0].contains(Shown(S("folder.mp3"))),
                 qPrintable(answerer.messages[0]));
        QVERIFY(answerer.messages[0].contains(QStringLiteral("это каталог")));
        if (result == ShellFilesFailed)
            QVERIFY(answerer.messages[1].contains(Shown(S("folder.mp3"))));
        QCOMPARE(QFile::exists(D("b.mp3")), result == ShellFilesFailed);
    }

    // 3 MiB done in 1000 ms gives the "3 МБ/с" rate, and file 2 of 5 gives "2 из 5".
    void progressDialogCancels()
    {
        CopyProgressDialog dialog(QStringLiteral("Копирование"));
        dialog.show();
        CopyProgress p;
        p.phase = CopyProgress::Copying;
        p.file = "/music/Песня.mp3";
        p.fileIndex = 2;
        p.fileCount = 5;
        p.bytesDone = 3 << 20;
        p.bytesTotal = 6 << 20;
        p.elapsedMs = 1000;
        dialog.ShowProgress(p);
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("fileLabel"))
                    ->text()
                    .contains(QStringLiteral("Песня.mp3")));
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("countsLabel"))
                    ->text()
                    .contains(QStringLiteral("2 из 5")));
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("rateLabel"))
                    ->text()
                    .contains(QStringLiteral("3 МБ/с")));
        // While a file converts: named as converting, the bar and the time left by its audio.
        p.making = true;
        p.bytesDone = 0;
        // In the converting state the counts come from the audio: 150000 ms is 2:30 and 600000 ms
        // is 10:00. The bar shows workDone (250 of 1000), and remainingMs 3000 reads as 0:03.
        p.audioMsDone = 150000;
        p.audioMsTotal = 600000;
        p.workDone = 250;
        p.workTotal = 1000;
        p.remainingMs = 3000;
        dialog.ShowProgress(p);
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("fileLabel"))
                    ->text()
                    .startsWith(QStringLiteral("Преобразуется: Песня.mp3")));
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("countsLabel"))
                    ->text()
                    .contains(QStringLiteral("звук 2:30 из 10:00")));
        QCOMPARE(dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(), 250);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("rateLabel"))->text(),
                 QStringLiteral("Осталось 0:03"));
        // The cancel button only sets the flag the engine polls; the dialog does not close itself.
        QVERIFY(!dialog.Cancelled());
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("cancelButton")),
                          Qt::LeftButton);
        QVERIFY(dialog.Cancelled());
        QVERIFY(dialog.isVisible()); // it stays until the engine has stopped
    }

    void badRequests()
    {
        // A null operation, an unsupported function code, and a copy with no sources are each
        // turned away before any dialog is shown.
        QCOMPARE(SHFileOperationA(nullptr), int(ShellBadRequest));
        SHFILEOPSTRUCTA op{};
        op.wFunc = 0x0001; // a move: not offered
        op.pFrom = "\0";
        op.pTo = "/tmp";
        QCOMPARE(SHFileOperationA(&op), int(ShellBadRequest));
        QCOMPARE(Copy({}, dst_), int(ShellEmptySource)); // nothing to tell: no dialog
    }
};

// QTEST_MAIN rather than the guiless form, because the dialogs are widgets and need a
// QApplication.
QTEST_MAIN(TestShellDialogs)
#include "tst_shell_dialogs.moc"
