#pragma once
// The report-style list view: column headers, whole-row selection of one row, the first
// column editable in place (only what is shown changes), small pictures from an image list.
// Its rows live in a TListItems model that is filled in one batch.
#include "platform/widgets/ListItems.h"

#include <QTreeView>

class TListView : public QTreeView {
    Q_OBJECT
    // Set from the form definition: the column captions, and their widths in pixels.
    Q_PROPERTY(QStringList ColumnCaptions READ ColumnCaptions WRITE SetColumnCaptions)
    Q_PROPERTY(QStringList ColumnWidths READ ColumnWidths WRITE SetColumnWidths)
    // An inner margin in the list's background colour between its frame and its contents.
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
public:
    explicit TListView(QWidget *parent = nullptr);

    TListItems *Items() const { return items_; }
    void SetSmallImages(const TImageList &images) { items_->SetImages(images); }

    QStringList ColumnCaptions() const { return items_->ColumnCaptions(); }
    void SetColumnCaptions(const QStringList &captions);
    QStringList ColumnWidths() const;
    void SetColumnWidths(const QStringList &widths);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width);

private:
    void ApplyColumnWidths();

    TListItems *items_;
    QList<int> widths_;
    int borderWidth_ = 0;
};
