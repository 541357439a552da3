#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <memory>

#include "orders/order_list.h"

// The table of the order list: ten columns, text in the colour of the status, every other
// row striped starting with the first.
class OrderListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Ticket, Date, Client, Phone, Device, ModelCol, Issue, Status, Master, Cost, COLUMN_COUNT };
    static constexpr int ID_ROLE = Qt::UserRole;

    explicit OrderListModel(QObject* parent = nullptr);

    // Shows these rows; `rows` gets the previous ones, whose buffers the next reload reuses.
    // With a cursor, further rows are read from it as the view scrolls down to them.
    void take_rows(OrderRows& rows, std::shared_ptr<OrderCursor> cursor = nullptr);

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    const OrderRows& rows() const { return rows_; }
    qint64 id_at(int row) const { return rows_.id(row); }
    int row_of(qint64 id) const { return rows_.index_of(id); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString heading(int column);
    static int column_width(int column);
    // The colour of a status, or an invalid colour for a status outside the list.
    static QColor status_colour(QStringView status);

private:
    QString cell_text(int row, int column) const;
    OrderRows rows_;
    std::shared_ptr<OrderCursor> cursor_;
};
