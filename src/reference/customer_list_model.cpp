/*
 * Feeds two read-only Qt tables: a list of customers that grows page by page, and the orders of
 * one customer. The list owns a cursor; `reset()` installs it and takes its first page, then Qt's
 * `canFetchMore()`/`fetchMore()` pair appends further pages until the cursor reports its end. The
 * orders model holds a complete vector that `set_orders()` replaces. Both answer display and
 * tooltip requests by column and leave alignment, striping and headings to shared helpers.
 */
#include "reference/customer_list_model.h"

#include <QColor>
#include <QStringList>

#include "common/formats.h"
#include "kit/style.h"

namespace {

// Roles that depend on the row alone. Rows 0, 2, 4 get the stripe colour; odd rows and unhandled
// roles get an empty QVariant, which makes the view use its defaults.
QVariant common_role(int row, int role) {
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::BackgroundRole) return row % 2 == 0 ? QVariant(QColor(style::STRIPE)) : QVariant();
    return {};
}

QVariant heading(const QStringList& headings, int section, Qt::Orientation orientation, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= headings.size()) return {};
    if (role == Qt::DisplayRole) return headings[section];
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// The heading lists also fix the column counts, so a column added here needs its own case in the
// matching `data()`, in the same position.
const QStringList CUSTOMER_HEADINGS = {QStringLiteral("ID"), QStringLiteral("ФИО"), QStringLiteral("Телефон"),
                                       QStringLiteral("E-mail"), QStringLiteral("Примечание")};
const QStringList ORDER_HEADINGS = {QStringLiteral("Заказ"), QStringLiteral("Дата"), QStringLiteral("Устройство"),
                                    QStringLiteral("Статус"), QStringLiteral("Сумма")};

}  // namespace

CustomerListModel::CustomerListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The first page is fetched between the begin and end calls, so the view sees old rows replaced by
// new ones in one step. A null cursor leaves an empty table.
void CustomerListModel::reset(std::unique_ptr<CustomerCursor> cursor) {
    beginResetModel();
    rows_.clear();
    cursor_ = std::move(cursor);
    if (cursor_) cursor_->fetch(rows_);
    endResetModel();
}

// Qt gives an invalid index the row -1, so a lost current row comes out as an empty result.
std::optional<qint64> CustomerListModel::id_at(int row) const {
    if (row < 0 || row >= int(rows_.size())) return std::nullopt;
    return rows_[size_t(row)].id;
}

// Searches only the rows fetched so far: -1 can also mean a customer on a page not yet read.
int CustomerListModel::row_of(qint64 id) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) return int(i);
    return -1;
}

bool CustomerListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && cursor_ && !cursor_->at_end();
}

// The page goes into its own vector first, because Qt must be told the exact range before `rows_`
// changes. With 200 rows held and 50 fetched, the announced range is 200 to 249.
void CustomerListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    std::vector<Customer> more;
    cursor_->fetch(more);
    // An empty page is normal when the previous one ended exactly on the last customer. Announcing
    // it would give Qt a range whose end lies before its start.
    if (more.empty()) return;
    beginInsertRows(QModelIndex(), int(rows_.size()), int(rows_.size() + more.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    endInsertRows();
}

int CustomerListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int CustomerListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(CUSTOMER_HEADINGS.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Customer& c = rows_[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
            case 0:
                return QString::number(c.id);
            case 1:
                return c.full_name;
            case 2:
                return c.phone;
            case 3:
                return c.email;
            case 4:
                return c.notes;
            default:
                return {};
        }
    }
    return common_role(index.row(), role);
}

QVariant CustomerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return heading(CUSTOMER_HEADINGS, section, orientation, role);
}

CustomerOrdersModel::CustomerOrdersModel(QObject* parent) : QAbstractTableModel(parent) {}

// Takes the vector by value, so a caller can move its list in without copying the orders.
void CustomerOrdersModel::set_orders(std::vector<CustomerOrder> orders) {
    beginResetModel();
    orders_ = std::move(orders);
    endResetModel();
}

int CustomerOrdersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(orders_.size());
}

int CustomerOrdersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(ORDER_HEADINGS.size());
}

QVariant CustomerOrdersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(orders_.size())) return {};
    const CustomerOrder& o = orders_[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {  // the narrow card cuts long texts
        switch (index.column()) {
            case 0:
                return o.ticket_no;
            case 1:
                return o.date;
            case 2:
                return o.device;
            case 3:
                return o.status;
            case 4:
                return formats::money2(o.final_cost);
            default:
                return {};
        }
    }
    return common_role(index.row(), role);
}

QVariant CustomerOrdersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return heading(ORDER_HEADINGS, section, orientation, role);
}
