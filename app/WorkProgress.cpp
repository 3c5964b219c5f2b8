/*
 * Runs a job on its own QThread while a local event loop keeps the window alive, and quits the
 * loop when the thread finishes. A progress dialog appears only for long work. A single shot after
 * ShowAfterMs starts a 100 ms refresh timer, whose first tick makes the dialog and whose every
 * tick copies the shared counters into it. The dialog's cancel only sets the shared flag, which
 * the work reads.
 */
#include "app/WorkProgress.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <climits>
#include <memory>

namespace {

constexpr int kRefreshMs = 100;

QString CheckedText(qsizetype checked, qsizetype found)
{
    return QStringLiteral("Проверено записей: %1 из %2").arg(checked).arg(found);
}

// The dialog, made only for work that lasts.
std::unique_ptr<QProgressDialog> MakeDialog(QWidget *parent, const QString &title,
                                            const WorkCounters &counters)
{
    auto dialog = std::make_unique<QProgressDialog>(parent);
    dialog->setWindowTitle(title);
    dialog->setCancelButtonText(QStringLiteral("Отмена"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setMinimumDuration(0);
    dialog->setRange(0, 0);
    dialog->setLabelText(CheckedText(0, counters.found));
    // Cancel and reject (Esc or the close button) both only raise the flag; the dialog stays until
    // Run returns.
    std::atomic<bool> *cancel = &counters.cancel;
    QObject::connect(dialog.get(), &QProgressDialog::canceled, dialog.get(),
                     [cancel] { *cancel = true; });
    QObject::connect(dialog.get(), &QDialog::rejected, dialog.get(), [cancel] { *cancel = true; });
    return dialog;
}

void Refresh(QProgressDialog &dialog, const WorkCounters &counters, const WorkWaiting &waiting)
{
    if (waiting.flag && *waiting.flag) {
        dialog.setLabelText(waiting.text);
        dialog.setRange(0, 0);
        return;
    }
    const qsizetype found = counters.found, checked = counters.checked;
    // The two counters are read one after the other, so checked may pass found: 12 of 10 shows as
    // 10 of 10.
    dialog.setLabelText(CheckedText(std::min(checked, found), found));
    // QProgressDialog counts in int; more entries than that show a busy bar.
    if (found > 0 && found <= INT_MAX) {
        dialog.setMaximum(int(found));
        dialog.setValue(int(std::min(checked, found)));
    }
}

} // namespace

bool TWorkProgress::Run(QWidget *parent, const QString &title, WorkCounters counters,
                        const std::function<void()> &work, const WorkWaiting &waiting)
{
    std::unique_ptr<QThread> worker(QThread::create(work));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);

    std::unique_ptr<QProgressDialog> dialog;
    QTimer refresh;
    refresh.setInterval(kRefreshMs);
    QObject::connect(&refresh, &QTimer::timeout, &loop, [&] {
        // After a cancel, no dialog is made and an existing one is no longer refreshed.
        if (!dialog && !counters.cancel) {
            dialog = MakeDialog(parent, title, counters);
            dialog->show();
        }
        if (dialog && !counters.cancel)
            Refresh(*dialog, counters, waiting);
    });
    // The first tick lands about 400 ms in; work finished sooner quits the loop first, and no
    // dialog shows.
    QTimer::singleShot(ShowAfterMs, &refresh, [&refresh] { refresh.start(); });

    QApplication::setOverrideCursor(Qt::BusyCursor);
    worker->start();
    // Events from the window are handled meanwhile; its command guard keeps every other
    // command out until the work is over.
    loop.exec();
    // finished is emitted before the thread has fully ended; waiting keeps the QThread from being
    // destroyed while it still runs.
    worker->wait();
    QApplication::restoreOverrideCursor();
    return !counters.cancel;
}
