#pragma once
#include <QAbstractTableModel>
#include <optional>
#include <vector>

#include "stock/inventory.h"

// The stock table: one row per item, keyed by its id; items running low in red text. An item
// read without its purchase price shows HIDDEN in that column.
class InventoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Sku, Name, Category, Qty, Min, Buy, Sell, Supplier, Updated, ColumnCount };
    static constexpr const char* LOW_STOCK_COLOR = "#C62828";
    // What stands for a purchase price the user may not see.
    static inline const QString HIDDEN = QStringLiteral("—");

    using QAbstractTableModel::QAbstractTableModel;

    void set_rows(std::vector<StockItem> rows);
    std::optional<qint64> id_at(int row) const;
    int row_of(qint64 id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static int column_width(int column);

private:
    std::vector<StockItem> rows_;
};
