#pragma once
// The file-open dialog of the class library: a filter list, the selected filter, Execute and
// the chosen file name as the file system's bytes.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

class TOpenDialog {
public:
    explicit TOpenDialog(QWidget *owner);

    // Qt's form of the filters, e.g. "Winamp Play List (*.m3u *.m3u8)". Patterns match any
    // case: a playlist named A.M3U is offered like a.m3u.
    QStringList Filter;
    int FilterIndex = 0; // the filter selected when the dialog opens
    QString Title;       // empty: the toolkit's own caption ("Открыть")
    // Empty: the folder of the file last chosen in this dialog during this run, at first the
    // current folder (nothing is kept between runs).
    QString InitialDir;

    // Shows the dialog modally over the owner; true and FileName set when the user picked an
    // existing file, false when the user cancelled.
    bool Execute();
    QByteArray FileName;

private:
    QWidget *owner_;
    QString lastFolder_;
};
