#pragma once
// The class library's small modal dialogs: the message box and the folder browser.
#include <QByteArray>
#include <QString>

// A modal message box centred on the screen, with the application title as its caption, the
// text and one OK button. Returns when the user has closed it.
void ShowMessage(const QString &Msg);
// The same box with a warning sign: a command could not do what was asked (names what and why).
void ShowWarning(const QString &Msg);
// The same box with a stop sign: the exception display.
void ShowErrorMessage(const QString &Msg);

// The folder browser: a modal dialog with the caption, showing folders only, that starts in
// Root (the home folder when empty) and offers no new folder and no renaming. Returns true
// and the chosen folder's full path as the file system's bytes when the user confirms, false
// (Directory untouched) when the user cancels.
bool SelectDirectory(const QString &Caption, const QString &Root, QByteArray &Directory);
