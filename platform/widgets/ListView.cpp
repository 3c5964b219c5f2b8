/*
 * Sets up a tree view as a flat, single-selection report list over its own TListItems model, which
 * it owns as a child. Column widths from the form are kept as numbers and reapplied after each
 * caption change and each model reset.
 */
#include "platform/widgets/ListView.h"

#include <QHeaderView>

TListView::TListView(QWidget *parent) : QTreeView(parent), items_(new TListItems(this))
{
    setModel(items_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // One row height for all rows: the view then lays out 100,000 rows without measuring them.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setTextElideMode(Qt::ElideRight);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // A model reset drops the header's section sizes; put the form's widths back each time.
    connect(items_, &QAbstractItemModel::modelReset, this, &TListView::ApplyColumnWidths);
}

void TListView::SetColumnCaptions(const QStringList &captions)
{
    items_->SetColumnCaptions(captions);
    ApplyColumnWidths();
}

QStringList TListView::ColumnWidths() const
{
    QStringList texts;
    // Returns the widths as last set, not as the user may since have dragged the columns.
    for (int w : widths_)
        texts.append(QString::number(w));
    return texts;
}

void TListView::SetColumnWidths(const QStringList &widths)
{
    widths_.clear();
    for (const QString &w : widths)
        widths_.append(w.toInt());
    ApplyColumnWidths();
}

void TListView::ApplyColumnWidths()
{
    // Widths beyond the header's current sections are kept and applied once a later reset or
    // caption change adds those sections.
    for (int i = 0; i < widths_.size() && i < header()->count(); ++i)
        header()->resizeSection(i, widths_.at(i));
}

void TListView::SetBorderWidth(int width)
{
    borderWidth_ = qMax(0, width);
    setStyleSheet(borderWidth_ > 0
                      ? QStringLiteral("TListView { padding: %1px; }").arg(borderWidth_)
                      : QString());
}
