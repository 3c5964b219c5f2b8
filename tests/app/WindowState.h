#pragma once
// What the window shows and holds, read the same way by every window test: the rows (each as
// its columns joined by '|', «Первая|a.mp3|Eсть»), the two counters, whether Copy is enabled,
// and the pending copy list. Two states compare equal when a person could not tell them apart.
#include "app/Form1.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <optional>

struct WindowState {
    QStringList rows;
    QString files, missing;
    bool copyEnabled = false;
    std::optional<QByteArray> pending;
    bool operator==(const WindowState &) const = default;
};

inline WindowState StateOf(const TForm1 &Form1)
{
    WindowState state;
    const QAbstractItemModel *model = Form1.M3FileList->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        state.rows << cells.join(u'|');
    }
    state.files = Form1.Panel1->text();
    state.missing = Form1.Panel3->text();
    state.copyEnabled = Form1.ButtCopy->isEnabled();
    state.pending = Form1.PendingCopyList();
    return state;
}
