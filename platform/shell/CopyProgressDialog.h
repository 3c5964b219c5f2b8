#pragma once
// The progress of a running copy: the current file, files and bytes done, speed, time left,
// and a cancel button (cancelButton) that raises the flag the engine reads between blocks.
#include "engine/CopyTypes.h"

#include <QDialog>

#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

class CopyProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit CopyProgressDialog(const QString &title, QWidget *parent = nullptr);

    void ShowProgress(const CopyProgress &progress);
    // Read by the engine's thread.
    bool Cancelled() const { return cancelled_.load(); }

protected:
    // Escape and the close box cancel; the dialog closes when the engine has stopped.
    void reject() override;

private:
    void Cancel();

    QLabel *file_;
    QLabel *counts_;
    QLabel *rate_;
    QProgressBar *bar_;
    QPushButton *cancel_;
    std::atomic<bool> cancelled_{false};
};
