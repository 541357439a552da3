/*
 * Feeds a Qt table view from a vector of stock items and turns each cell into text, colour or
 * alignment on request. Nothing is edited through it: new data arrives as a whole list, and the
 * owner gets from a row to an item, or back, by the item's id. Row order is the order of the list
 * it was given.
 */
#include "stock/inventory_model.h"

#include <QBrush>
#include <QColor>

#include "common/formats.h"
#include "common/row_lookup.h"

void InventoryModel::set_rows(std::vector<StockItem> rows) {
    // A reset makes attached views drop their selection and indexes, so a caller that wants the
    // same item selected must remember its id beforehand.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

std::optional<qint64> InventoryModel::id_at(int row) const { return row_lookup::id_at(rows_, row); }

int InventoryModel::row_of(qint64 id) const { return row_lookup::row_of(rows_, id); }

// A valid parent is a cell, and in a flat table cells have no children.
int InventoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int InventoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant InventoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const StockItem& s = rows_[size_t(index.row())];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    // With a minimum of 5, a quantity of 5 is coloured and 5.5 is not; an empty QVariant leaves
    // the view its normal text colour.
    if (role == Qt::ForegroundRole) return s.low_stock() ? QVariant(QBrush(QColor(LOW_STOCK_COLOR))) : QVariant();
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Sku:
            return s.sku;
        case Name:
            return s.name;
        case Category:
            return s.category;
        case Qty:
            return formats::shortest(s.qty);
        case Min:
            return formats::shortest(s.min_qty);
        case Buy:
            // Tests whether a price is present, not its value: a known price of 0 is still shown
            // as a number.
            return s.purchase_price ? formats::shortest(*s.purchase_price) : HIDDEN;
        case Sell:
            return formats::shortest(s.sale_price);
        case Supplier:
            return s.supplier;
        case Updated:
            return s.updated_at;
        default:
            return {};
    }
}

QVariant InventoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    // Must stay in the order of the Column enum, as must the widths below.
    static const char* const headings[ColumnCount] = {"Артикул", "Наименование", "Категория", "Остаток",  "Мин.",
                                                      "Закупка", "Продажа",      "Поставщик", "Обновлено"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(headings[section]) : QVariant();
}

int InventoryModel::column_width(int column) {
    static const int widths[ColumnCount] = {100, 250, 140, 90, 70, 90, 90, 160, 150};
    return column >= 0 && column < ColumnCount ? widths[column] : 100;
}
