#pragma once
// The questions that the file operation asks while it copies. Each is a modal dialog with one
// button per answer; the buttons have object names, so tests can find and click them.
#include "engine/CopyTypes.h"

#include <QDialog>

class QLabel;
class QHBoxLayout;

// A message and a row of answer buttons; exec() returns after a click, choice() says which.
// Closing the dialog gives the answer registered as the escape answer.
class CopyQuestionDialog : public QDialog {
    Q_OBJECT
public:
    CopyQuestionDialog(const QString &title, const QString &message, QWidget *parent = nullptr);
    int choice() const { return choice_; }
    QString message() const;
    // Escape and the close box: the escape answer.
    void reject() override;

protected:
    void addChoice(const QString &objectName, const QString &text, int value,
                   bool isDefault = false);
    void setEscapeChoice(int value) { choice_ = escape_ = value; }

private:
    QLabel *message_;
    QHBoxLayout *buttons_;
    int choice_ = -1;
    int escape_ = -1;
};

// replaceButton, replaceAllButton, skipButton, skipAllButton, keepBothButton, cancelButton.
class ClashDialog : public CopyQuestionDialog {
    Q_OBJECT
public:
    explicit ClashDialog(const ClashQuestion &question, QWidget *parent = nullptr);
    ClashAnswer answer() const { return static_cast<ClashAnswer>(choice()); }
};

// retryButton, skipButton, skipAllButton, cancelButton.
class CopyErrorDialog : public CopyQuestionDialog {
    Q_OBJECT
public:
    explicit CopyErrorDialog(const ErrorQuestion &question, QWidget *parent = nullptr);
    ErrorAnswer answer() const { return static_cast<ErrorAnswer>(choice()); }
};

// Before the start: too little space (continueButton, cancelButton), files too large for FAT
// (skipButton, cancelButton), names FAT refuses (renameButton, skipButton, cancelButton).
class CopyNoticeDialog : public CopyQuestionDialog {
    Q_OBJECT
public:
    enum Kind { LowSpace, FatTooLarge, FatNames };
    CopyNoticeDialog(Kind kind, const QString &message, QWidget *parent = nullptr);
};

// After the end, when something was skipped or failed: the list, and okButton.
class CopySummaryDialog : public CopyQuestionDialog {
    Q_OBJECT
public:
    explicit CopySummaryDialog(const CopyReport &report, QWidget *parent = nullptr);
};
