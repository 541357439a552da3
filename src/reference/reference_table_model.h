#pragma once
#include <QAbstractTableModel>
#include <QStringList>
#include <optional>
#include <vector>

#include "common/row_lookup.h"

// A read-only table of text cells whose rows are keyed by a database id.
class ReferenceTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Line {
        qint64 id = 0;
        QStringList cells;
        QString tooltip;  // shown over every cell of the row when not empty
    };

    explicit ReferenceTableModel(QStringList headings, QObject* parent = nullptr);

    void set_lines(std::vector<Line> lines);
    std::optional<qint64> id_at(int row) const { return row_lookup::id_at(lines_, row); }
    const Line& line(int row) const { return lines_.at(size_t(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList headings_;
    std::vector<Line> lines_;
};
