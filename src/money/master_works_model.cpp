/*
 * Feeds a table view with a technician's works in batches. show() swaps in a new source with its
 * first batch, and the view then calls canFetchMore() and fetchMore() as it is scrolled, until the
 * source reports its end.
 */
#include "money/master_works_model.h"

namespace {
const QStringList HEADINGS = {QStringLiteral("Дата"),   QStringLiteral("Заказ"),   QStringLiteral("Работа"),
                              QStringLiteral("Кол-во"), QStringLiteral("Клиенту"), QStringLiteral("Мастеру")};
}  // namespace

MasterWorksModel::MasterWorksModel(QObject* parent) : QAbstractTableModel(parent) {}

void MasterWorksModel::show(std::unique_ptr<MasterWorks> works) {
    std::vector<QStringList> rows;
    // Read before the reset begins, so an exception from the source leaves the old rows and source
    // untouched.
    if (works)
        for (const MasterWork& w : works->next(BATCH)) rows.push_back(w.cells());
    beginResetModel();
    works_ = std::move(works);
    rows_ = std::move(rows);
    endResetModel();
}

// A table has no child rows, so a valid parent gets 0.
int MasterWorksModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int MasterWorksModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(HEADINGS.size());
}

QVariant MasterWorksModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    if (role == Qt::DisplayRole) return rows_[size_t(index.row())].value(index.column());
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

QVariant MasterWorksModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < HEADINGS.size())
        return HEADINGS.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool MasterWorksModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && works_ && !works_->at_end();
}

void MasterWorksModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    std::vector<MasterWork> more = works_->next(BATCH);
    // Inserting nothing would give a last row before the first one, an invalid range.
    if (more.empty()) return;
    // The last row is inclusive: 200 rows held and 50 read announce 200 to 249.
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + more.size()) - 1);
    for (const MasterWork& w : more) rows_.push_back(w.cells());
    endInsertRows();
}
