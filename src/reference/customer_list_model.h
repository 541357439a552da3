#pragma once
#include <QAbstractTableModel>
#include <memory>
#include <optional>
#include <vector>

#include "reference/customer_search.h"

// The customers table: ID, name, phone, e-mail, note; further pages are read from the cursor as
// the view scrolls down to them.
class CustomerListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CustomerListModel(QObject* parent = nullptr);

    // Shows the first page of the cursor and reads on from it.
    void reset(std::unique_ptr<CustomerCursor> cursor);
    std::optional<qint64> id_at(int row) const;
    int row_of(qint64 id) const;
    const Customer& customer(int row) const { return rows_[size_t(row)]; }

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<Customer> rows_;
    std::unique_ptr<CustomerCursor> cursor_;
};

// The orders of one customer: ticket, date, device, status, amount.
class CustomerOrdersModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CustomerOrdersModel(QObject* parent = nullptr);
    void set_orders(std::vector<CustomerOrder> orders);
    const std::vector<CustomerOrder>& orders() const { return orders_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<CustomerOrder> orders_;
};
