#pragma once
// The question before an update removes anything from the folder: the plan's counts, and in
// its details each file to be removed.
class CopySession;
class QWidget;

// True when the update may go on: it removes nothing, or the user chose «Обновить».
bool ConfirmUpdate(QWidget *parent, const CopySession &session);
