#include "orders/order_list_model.h"

#include <vector>

#include "kit/style.h"

namespace {

struct ColumnInfo {
    const char* heading;
    int width;
};

const ColumnInfo COLUMNS[OrderListModel::COLUMN_COUNT] = {
    {"Заказ", 110},  {"Дата", 100},          {"Клиент", 180}, {"Телефон", 130}, {"Тип", 130},
    {"Модель", 170}, {"Неисправность", 280}, {"Статус", 145}, {"Мастер", 150},  {"Сумма", 100},
};

struct StatusColour {
    const char* status;
    const char* colour;
};

const StatusColour STATUS_COLOURS[] = {
    {"Новый", "#2563EB"},     {"Диагностика", "#7C3AED"},         {"Согласование", "#D97706"},
    {"В ремонте", "#0891B2"}, {"Ожидание запчасти", "#F59E0B"},   {"Готов", "#16A34A"},
    {"Выдан", "#15803D"},     {"Отказ / без ремонта", "#DC2626"},
};

}  // namespace

OrderListModel::OrderListModel(QObject* parent) : QAbstractTableModel(parent) {}

void OrderListModel::take_rows(OrderRows& rows, std::shared_ptr<OrderCursor> cursor) {
    beginResetModel();
    std::swap(rows_, rows);
    cursor_ = std::move(cursor);
    endResetModel();
}

bool OrderListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && cursor_ && !cursor_->at_end();
}

void OrderListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // Read into a copy first: the view must learn of the new rows in one insertion.
    OrderRows more;
    cursor_->fetch(more);
    if (more.empty()) {
        // Nothing further matched; the view asks no more.
        return;
    }
    beginInsertRows(QModelIndex(), rows_.size(), rows_.size() + more.size() - 1);
    rows_.append_rows(more);
    endInsertRows();
}

int OrderListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

int OrderListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QString OrderListModel::cell_text(int row, int column) const {
    switch (column) {
        case Ticket:
            return rows_.text(row, OrderRows::Ticket);
        case Date:
            return OrderList::date_text(rows_, row);
        case Client:
            return rows_.text(row, OrderRows::Client);
        case Phone:
            return rows_.text(row, OrderRows::Phone);
        case Device:
            return rows_.text(row, OrderRows::DeviceType);
        case ModelCol:
            return OrderList::model_text(rows_, row);
        case Issue:
            return rows_.text(row, OrderRows::Issue);
        case Status:
            return rows_.text(row, OrderRows::Status);
        case Master:
            return rows_.text(row, OrderRows::Master);
        case Cost:
            return OrderList::cost_text(rows_, row);
        default:
            return {};
    }
}

QVariant OrderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
            return cell_text(row, index.column());
        case Qt::ForegroundRole: {
            const QColor c = status_colour(rows_.text(row, OrderRows::Status));
            return c.isValid() ? QVariant(c) : QVariant();
        }
        case Qt::BackgroundRole:
            return row % 2 == 0 ? QVariant(QColor(style::STRIPE)) : QVariant();
        case Qt::TextAlignmentRole:
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        case ID_ROLE:
            return rows_.id(row);
        default:
            return {};
    }
}

QVariant OrderListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
    if (role == Qt::DisplayRole) return heading(section);
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QString OrderListModel::heading(int column) { return QString::fromUtf8(COLUMNS[column].heading); }

int OrderListModel::column_width(int column) { return COLUMNS[column].width; }

QColor OrderListModel::status_colour(QStringView status) {
    static const std::vector<std::pair<QString, QColor>> table = [] {
        std::vector<std::pair<QString, QColor>> t;
        for (const StatusColour& s : STATUS_COLOURS)
            t.emplace_back(QString::fromUtf8(s.status), QColor(QLatin1String(s.colour)));
        return t;
    }();
    for (const auto& [name, colour] : table)
        if (status == name) return colour;
    return {};
}
