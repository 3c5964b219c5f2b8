#pragma once
// Answers a real modal dialog from inside its own event loop: exec() blocks the test, so a
// timer looks for the dialog among the active modal widgets and hands it to the answer.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

// Runs `answer` once on the first visible modal dialog of type T and returns a flag that is
// true once it ran. So that a wrong answer fails the test instead of hanging it, a dialog
// that is still open timeoutMs after the answer, or a modal dialog of another kind that
// waits that long, is rejected. The bound is a net, not a wait: a minute, so that a single
// busy core under the sanitizers never trips it while a copy's progress is up.
template <class T>
std::shared_ptr<bool> WhenModal(std::function<void(T *)> answer, int timeoutMs = 60000)
{
    auto done = std::make_shared<bool>(false);
    // Time as the clock tells it, not as the timer's ticks add up: on a loaded machine the ticks
    // come late, and a watch counting them outlived its test to take the next test's dialog.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        T *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            *done = true;
            QPointer<QDialog> answered(dialog);
            answer(dialog);
            QTimer::singleShot(timeoutMs, qApp, [answered] {
                if (answered && answered->isVisible())
                    answered->reject();
            });
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                other->reject();
        }
    });
    timer->start();
    return done;
}

// Types the path into the file dialog's name box and presses its accept button, as a person
// would; the dialog checks the choice itself (an existing file, a folder).
inline void ChooseInFileDialog(QFileDialog *dialog, const QString &path)
{
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    static_cast<QDialog *>(dialog)->accept();
}

// A net under the answers above: a modal dialog that nobody answers for `seconds` is rejected
// with a warning, so a test that missed a dialog fails instead of hanging until its timeout.
// Two minutes: longer than any copy of a test's takes on one busy core.
inline void InstallModalWatchdog(int seconds = 120)
{
    auto *timer = new QTimer(qApp);
    auto seen = std::make_shared<QPointer<QWidget>>();
    auto since = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal != seen->data()) {
            *seen = modal;
            *since = 0;
        } else if (modal && ++*since >= seconds) {
            qWarning("no answer for the modal dialog %s; rejecting it",
                     modal->metaObject()->className());
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            *since = 0;
        }
    });
    timer->start(1000);
}
