#pragma once
// The rows of a report-style list view and the table model that shows them. The rows come in
// one batch from a row source: a list of records, or a source that derives each row from data
// it shares (a whole playlist), so that 100,000 rows cost no memory of their own. Texts from
// files stay bytes and are decoded only when a visible cell is painted.
#include "platform/widgets/ImageList.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One row: the caption (column 0) with its picture, the first sub-item (column 1) with the
// tooltip of its cell, and the second sub-item (column 2) with its picture.
struct TListItem {
    QByteArray Caption;
    QByteArray SubItem1;
    QByteArray SubItem1Hint;
    QString SubItem2;
    qint8 ImageIndex = -1;
    qint8 SubItem2ImageIndex = -1;
};

// Where the model's rows come from. It never changes once handed to the model.
class TListRows {
public:
    virtual ~TListRows() = default;
    virtual int Count() const = 0;
    virtual TListItem Item(int row) const = 0;
};

class TListItems : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TListItems(QObject *parent = nullptr);

    void SetColumnCaptions(const QStringList &captions);
    QStringList ColumnCaptions() const { return captions_; }
    // The model keeps its own copy (the icons are shared, not drawn again), so it never
    // points at an image list that its window has already destroyed.
    void SetImages(const TImageList &images);

    void Clear();
    void SetItems(QList<TListItem> items);
    void SetRows(std::shared_ptr<const TListRows> rows);
    int Count() const { return count_; }
    TListItem Item(int row) const { return rows_->Item(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString CaptionText(int row) const;

    QStringList captions_;
    std::optional<TImageList> images_;
    std::shared_ptr<const TListRows> rows_;
    int count_ = 0;
    // Captions the user edited in place; only what is shown changes, the row keeps its bytes.
    QHash<int, QString> editedCaptions_;
};
