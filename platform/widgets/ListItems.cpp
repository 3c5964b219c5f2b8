/*
 * Implements the table model over a shared row source that never changes. SetRows swaps in a new
 * source inside a model reset and caches its count, and TItemList is the plain-list source behind
 * SetItems and Clear. data builds a row only for the four roles a cell uses. In-place edits of
 * column 0 go to a per-row map of shown captions, which each reset clears. Cells have no pictures
 * until SetImages has been called.
 */
#include "platform/widgets/ListItems.h"

#include "core/DisplayText.h"

namespace {

class TItemList : public TListRows {
public:
    explicit TItemList(QList<TListItem> items) : items_(std::move(items)) {}
    int Count() const override { return int(items_.size()); }
    TListItem Item(int row) const override { return items_.at(row); }

private:
    const QList<TListItem> items_;
};

} // namespace

// Starts with an empty list rather than null, so rows_ is never null for Count and Item.
TListItems::TListItems(QObject *parent)
    : QAbstractTableModel(parent), rows_(std::make_shared<TItemList>(QList<TListItem>()))
{
}

void TListItems::SetColumnCaptions(const QStringList &captions)
{
    beginResetModel();
    captions_ = captions;
    endResetModel();
}

void TListItems::SetImages(const TImageList &images)
{
    images_ = images;
    // Only the picture role of every cell changes; with no rows, index(0, 0) would be invalid, so
    // nothing is signalled.
    if (count_ > 0)
        emit dataChanged(index(0, 0), index(Count() - 1, columnCount() - 1), {Qt::DecorationRole});
}

void TListItems::Clear()
{
    SetItems({});
}

void TListItems::SetItems(QList<TListItem> items)
{
    SetRows(std::make_shared<TItemList>(std::move(items)));
}

void TListItems::SetRows(std::shared_ptr<const TListRows> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    // The count is read once per reset, on the rule that a source never changes; rowCount answers
    // from this copy.
    count_ = rows_->Count();
    // Edits are keyed by row number and would land on unrelated rows of the new source, so they
    // are dropped inside the reset.
    editedCaptions_.clear();
    endResetModel();
}

int TListItems::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count();
}

int TListItems::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(captions_.size());
}

QString TListItems::CaptionText(int row) const
{
    const auto edited = editedCaptions_.constFind(row);
    // An edited caption wins over the row's bytes; only unedited captions are decoded, and only
    // when a cell asks.
    return edited != editedCaptions_.cend() ? *edited : DecodeForDisplay(Item(row).Caption);
}

QVariant TListItems::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // A view asks for many roles that the rows do not have; only these build the row.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::DecorationRole &&
        role != Qt::ToolTipRole)
        return {};
    // Column 0's text is answered before the row is built, since CaptionText builds the row only
    // when the caption was not edited.
    if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
        return CaptionText(index.row());
    const TListItem item = Item(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case 0: return CaptionText(index.row());
        case 1: return DecodeForDisplay(item.SubItem1);
        case 2: return item.SubItem2;
        }
        break;
    case Qt::DecorationRole:
        // With no image list, or an index of -1 (the default), the cell gets a null icon, because
        // Icon answers null outside 0..Count-1.
        if (images_ && index.column() == 0)
            return images_->Icon(item.ImageIndex);
        if (images_ && index.column() == 2)
            return images_->Icon(item.SubItem2ImageIndex);
        break;
    case Qt::ToolTipRole:
        if (index.column() == 1 && !item.SubItem1Hint.isEmpty())
            return DisplayPath(item.SubItem1Hint);
        break;
    }
    return {};
}

bool TListItems::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != 0 ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Replaces any earlier edit of the same row; the source's bytes stay as they are.
    editedCaptions_.insert(index.row(), value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags TListItems::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index) | Qt::ItemNeverHasChildren;
    // Only the caption column is editable, matching setData, which refuses every other column.
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TListItems::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal captions come from the list; row headers and other roles fall back to the
    // base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < captions_.size())
        return captions_.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
