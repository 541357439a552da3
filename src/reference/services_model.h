/*
 * Declares the table model that sits between the price list and its view, handing out display text
 * by column and database ids by row.
 */
#pragma once
#include <QAbstractTableModel>
#include <optional>
#include <vector>

#include "reference/services.h"

// The services table: one row per service, keyed by its id.
class ServicesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The values serve as column indexes, so their order is the order on screen. ColumnCount must
    // stay last to equal the number of columns, now 6.
    enum Column { Name, Category, Price, Cost, Warranty, Active, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // `show_cost` false writes "—" in the cost column.
    void set_rows(std::vector<Service> rows, bool show_cost);
    std::optional<qint64> id_at(int row) const;
    // A negative result means that no row has this id.
    int row_of(qint64 id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static int column_width(int column);

private:
    std::vector<Service> rows_;
    // Costs stay hidden until set_rows says otherwise.
    bool show_cost_ = false;
};
