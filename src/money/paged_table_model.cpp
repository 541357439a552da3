/*
 * Feeds a table view from two callbacks, one giving the next rows and one telling whether the
 * source has ended. show replaces the source and reads its first batch; after that the view calls
 * canFetchMore and fetchMore, which append further batches to rows_.
 */
#include "money/paged_table_model.h"

PagedTableModel::PagedTableModel(QStringList headings, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)) {}

void PagedTableModel::show(NextRows next, AtEnd at_end) {
    std::vector<QStringList> rows;
    // The first batch is read before the reset begins, so views are not left in mid-reset while
    // the source is queried.
    if (next && at_end && !at_end()) rows = next(BATCH);
    beginResetModel();
    next_ = std::move(next);
    at_end_ = std::move(at_end);
    rows_ = std::move(rows);
    endResetModel();
}

int PagedTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int PagedTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(headings_.size());
}

QVariant PagedTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    // value gives an empty string for a row with fewer cells than headings.
    if (role == Qt::DisplayRole) return rows_[size_t(index.row())].value(index.column());
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

QVariant PagedTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < headings_.size())
        return headings_.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool PagedTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && next_ && at_end_ && !at_end_();
}

void PagedTableModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    std::vector<QStringList> more = next_(BATCH);
    // An empty insert range is not valid for beginInsertRows, so nothing is announced.
    if (more.empty()) return;
    // The last row is inclusive: 50 rows added to 200 are announced as 200 to 249.
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + more.size()) - 1);
    for (QStringList& r : more) rows_.push_back(std::move(r));
    endInsertRows();
}
