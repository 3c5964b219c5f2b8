/*
 * Shows a running copy's progress and lets the user cancel it. ShowProgress takes each
 * CopyProgress snapshot and chooses the label text by phase. While copying, it also fills the bar
 * and the counts line, and after half a second the speed and time left. Cancel runs from the
 * button and from reject(). It sets the atomic flag that Cancelled() reads on the engine's thread,
 * disables the button and relabels the file line, but never closes the dialog.
 */
#include "platform/shell/CopyProgressDialog.h"

#include "core/DisplayText.h"
#include "engine/CopyText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CopyProgressDialog::CopyProgressDialog(const QString &title, QWidget *parent)
    : QDialog(parent), file_(new QLabel(QStringLiteral("Подготовка…"))), counts_(new QLabel),
      rate_(new QLabel), bar_(new QProgressBar), cancel_(new QPushButton(QStringLiteral("Отмена")))
{
    setWindowTitle(title);
    file_->setObjectName(QStringLiteral("fileLabel"));
    counts_->setObjectName(QStringLiteral("countsLabel"));
    rate_->setObjectName(QStringLiteral("rateLabel"));
    bar_->setObjectName(QStringLiteral("progressBar"));
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    // Plain text, so a file name that happens to look like markup is shown as it is.
    file_->setTextFormat(Qt::PlainText);
    file_->setMinimumWidth(420);
    // The bar runs from 0 to 1000, so the value from ProgressPermille is set on it directly.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(file_);
    layout->addWidget(bar_);
    layout->addWidget(counts_);
    layout->addWidget(rate_);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel_);
    layout->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, &CopyProgressDialog::Cancel);
}

void CopyProgressDialog::ShowProgress(const CopyProgress &p)
{
    switch (p.phase) {
    case CopyProgress::Preparing: file_->setText(QStringLiteral("Подготовка…")); return;
    case CopyProgress::Flushing:
        file_->setText(QStringLiteral("Запись на диск…"));
        // A 0..0 range turns the bar into a busy indicator.
        bar_->setRange(0, 0); // the device gives no measure of how long it will take
        rate_->clear();
        return;
    case CopyProgress::Copying: break;
    }
    // An empty file name keeps the previous label. With no '/', lastIndexOf gives -1 and mid(0)
    // shows the whole name.
    if (!p.file.isEmpty())
        file_->setText((p.making ? QStringLiteral("Преобразуется: ") : QStringLiteral("Копируется: ")) +
                       DecodeForDisplay(p.file.mid(p.file.lastIndexOf('/') + 1)));
    bar_->setValue(ProgressPermille(p));
    // No count while only the playlist or the record is written: they are not the list's files.
    QString counts =
        (p.fileCount > 0 ? QStringLiteral("Файлов: %1 из %2; ").arg(p.fileIndex).arg(p.fileCount)
                         : QString()) +
        FormatSize(p.bytesDone) + QStringLiteral(" из ") + FormatSize(p.bytesTotal);
    const QString audio = AudioProgressText(p);
    if (!audio.isEmpty())
        counts += QStringLiteral("; ") + audio;
    counts_->setText(counts);
    // Speed and time left wait until more than 500 ms have passed, so the first, unsteady figures
    // never show; until then the line stays as it was.
    if (p.elapsedMs <= 500)
        return;
    const QString speed = SpeedText(p), remaining = RemainingText(p);
    if (!speed.isEmpty())
        rate_->setText(QStringLiteral("Скорость: ") + speed +
                       (remaining.isEmpty() ? QString() : QStringLiteral("; ") + remaining));
    else if (!remaining.isEmpty())
        rate_->setText(remaining.left(1).toUpper() + remaining.mid(1));
}

void CopyProgressDialog::Cancel()
{
    cancelled_ = true;
    cancel_->setEnabled(false);
    file_->setText(QStringLiteral("Отмена…"));
}

// Escape and the close box only cancel; the dialog stays up until the engine stops.
void CopyProgressDialog::reject()
{
    Cancel();
}
