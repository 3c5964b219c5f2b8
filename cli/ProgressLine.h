#pragma once
// The console's progress bar as one line that fits the terminal: the name of the file is
// shortened first, then the bar's picture, then the parts that matter least, so that the
// percent, the counts and the time left stay in view.
#include <QString>
#include <QStringList>

struct ProgressLineParts {
    int percent = 0;
    QStringList parts; // «1 из 5», «12 МБ из 40 МБ», …, most needed first, the time left last
    QString name; // the file being written
};

// At most `columns` terminal columns (a Cyrillic letter takes one, a CJK one two).
QString FitProgressLine(const ProgressLineParts &line, int columns);
// The columns `text` takes on a terminal.
int TextColumns(const QString &text);
