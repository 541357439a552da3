/*
 * Presents services as a read-only table of text. The rows and the permission to show costs are
 * replaced together by set_rows; after that data formats cells on demand, while id_at and row_of
 * translate between table rows and database ids. Cells, headings and widths all follow the Column
 * enum, so a new column needs an entry in each.
 */
#include "reference/services_model.h"

#include "common/formats.h"
#include "common/row_lookup.h"

void ServicesModel::set_rows(std::vector<Service> rows, bool show_cost) {
    beginResetModel();
    rows_ = std::move(rows);
    // Changed inside the reset, so views reread the cost column under the new setting along with
    // the new rows.
    show_cost_ = show_cost;
    endResetModel();
}

std::optional<qint64> ServicesModel::id_at(int row) const { return row_lookup::id_at(rows_, row); }

int ServicesModel::row_of(qint64 id) const { return row_lookup::row_of(rows_, id); }

int ServicesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int ServicesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ServicesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    // Answered before the display filter and for every column, so numbers are left-aligned too, in
    // line with their headings.
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    const Service& s = rows_[size_t(index.row())];
    switch (index.column()) {
        case Name:
            return s.name;
        case Category:
            return s.category;
        case Price:
            return formats::shortest(s.price);
        case Cost:
            // The dash keeps a hidden cost distinct from a real cost of 0.
            return show_cost_ ? formats::shortest(s.cost) : QStringLiteral("—");
        case Warranty:
            return formats::field_text(QVariant(s.warranty_days));
        case Active:
            return s.active ? QStringLiteral("Да") : QStringLiteral("Нет");
        default:
            return {};
    }
}

QVariant ServicesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers get no text; the base class would number them from 1.
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    switch (section) {
        case Name:
            return QStringLiteral("Услуга");
        case Category:
            return QStringLiteral("Категория");
        case Price:
            return QStringLiteral("Цена");
        case Cost:
            return QStringLiteral("Себестоимость");
        case Warranty:
            return QStringLiteral("Гарантия");
        case Active:
            return QStringLiteral("Активна");
        default:
            return {};
    }
}

int ServicesModel::column_width(int column) {
    // Widths stand in the order of Column: Name gets 330 and Active 90. A column added to the enum
    // without a width here would still compile and get 0.
    static const int widths[ColumnCount] = {330, 180, 110, 120, 100, 90};
    return column >= 0 && column < ColumnCount ? widths[column] : 100;
}
