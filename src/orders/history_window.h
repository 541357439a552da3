#pragma once
#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

#include "orders/change_history.h"

class QPlainTextEdit;
class QTableView;

// The rows of the history window: date, employee, action, changes.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HistoryModel(std::vector<HistoryEntry> entries, QObject* parent = nullptr)
        : QAbstractTableModel(parent), entries_(std::move(entries)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(entries_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    const HistoryEntry& entry(int row) const { return entries_.at(size_t(row)); }

private:
    std::vector<HistoryEntry> entries_;
};

// "История заказа": the order's recorded changes and status transitions as they were when it
// opened. Not modal.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(std::vector<HistoryEntry> entries, QWidget* parent);
    QTableView* table() const { return table_; }
    HistoryModel* model() const { return model_; }
    QPlainTextEdit* details() const { return details_; }

private:
    QTableView* table_;
    HistoryModel* model_;
    QPlainTextEdit* details_;
};
