#pragma once
// The window's side of the session's question before the work (CopyObserver::AskUpdate): the
// plan's counts and notes, and before an update removes anything, in its details each file to
// be removed. The engine's own questions come from the shell's dialogs while it copies.
#include "engine/CopyObserver.h"

class QWidget;

// True when the copy may go on: nothing to agree to (the notes were seen), or «Обновить».
bool ConfirmUpdate(QWidget *parent, const UpdateQuestion &question);

class TUpdateQuestions : public CopyObserver {
public:
    explicit TUpdateQuestions(QWidget *parent) : parent_(parent) {}
    bool AskUpdate(const UpdateQuestion &question) override
    {
        return ConfirmUpdate(parent_, question);
    }

private:
    QWidget *parent_;
};
