#pragma once
#include <QAbstractTableModel>
#include <QMap>
#include <vector>

#include "orders/order_lines.h"

// The lines table of the order editor; row i is line i of the editor's list.
class OrderLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // `master_names`: the full names of every user (active or not) by id.
    void set_lines(const std::vector<EditorLine>& lines, const QMap<qint64, QString>& master_names);

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 8; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static constexpr int WIDTHS[8] = {80, 300, 70, 90, 95, 150, 90, 90};

private:
    std::vector<QStringList> rows_;
};
