#include "app/OpenProgress.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

constexpr int kRefreshMs = 100;

QString CheckedText(qsizetype checked, qsizetype found)
{
    return QStringLiteral("Проверено записей: %1 из %2").arg(checked).arg(found);
}

// The dialog, made only for a read that lasts.
std::unique_ptr<QProgressDialog> MakeDialog(QWidget *parent, ReadControl &control)
{
    auto dialog = std::make_unique<QProgressDialog>(parent);
    dialog->setWindowTitle(QStringLiteral("Открытие списка"));
    dialog->setCancelButtonText(QStringLiteral("Отмена"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setMinimumDuration(0);
    dialog->setRange(0, 0);
    dialog->setLabelText(CheckedText(0, control.found));
    QObject::connect(dialog.get(), &QProgressDialog::canceled, dialog.get(),
                     [&control] { control.cancel = true; });
    QObject::connect(dialog.get(), &QDialog::rejected, dialog.get(),
                     [&control] { control.cancel = true; });
    return dialog;
}

void Refresh(QProgressDialog &dialog, const ReadControl &control)
{
    const qsizetype found = control.found, checked = control.checked;
    dialog.setLabelText(CheckedText(std::min(checked, found), found));
    // QProgressDialog counts in int; a playlist of more entries than that shows a busy bar.
    if (found > 0 && found <= INT_MAX) {
        dialog.setMaximum(int(found));
        dialog.setValue(int(std::min(checked, found)));
    }
}

} // namespace

std::optional<PlaylistReadResult> TOpenProgress::Read(QWidget *parent, const QByteArray &fileName)
{
    ReadControl control;
    PlaylistReadResult result;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { result = ReadPlaylist(fileName, &control); }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);

    std::unique_ptr<QProgressDialog> dialog;
    QTimer refresh;
    refresh.setInterval(kRefreshMs);
    QObject::connect(&refresh, &QTimer::timeout, &loop, [&] {
        if (!dialog && !control.cancel) {
            dialog = MakeDialog(parent, control);
            dialog->show();
        }
        if (dialog && !control.cancel)
            Refresh(*dialog, control);
    });
    QTimer::singleShot(ShowAfterMs, &refresh, [&refresh] { refresh.start(); });

    QApplication::setOverrideCursor(Qt::BusyCursor);
    worker->start();
    // Events from the window are handled meanwhile; its command guard keeps every other
    // command out until the read is over.
    loop.exec();
    worker->wait();
    QApplication::restoreOverrideCursor();
    if (control.cancel || result.Cancelled)
        return std::nullopt;
    return result;
}
