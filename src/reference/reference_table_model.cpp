/*
 * Serves a list of prepared text rows to a Qt view. The headings given at construction set the
 * column count, set_lines replaces all the rows at once, and the view then pulls size, cells,
 * tooltips and headings through the overrides.
 */
#include "reference/reference_table_model.h"

#include <QTextDocument>

ReferenceTableModel::ReferenceTableModel(QStringList headings, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)) {}

void ReferenceTableModel::set_lines(std::vector<Line> lines) {
    // Views drop their selection and stored indexes on a reset, so a caller that wants a row kept
    // selected must select it again.
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

// A valid parent means a cell, and cells of a flat table have no children.
int ReferenceTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(lines_.size()); }

int ReferenceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(headings_.size());
}

QVariant ReferenceTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(lines_.size())) return {};
    const Line& l = lines_[size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            // A line may hold fewer cells than there are headings: with 4 headings and 3 cells,
            // column 3 shows empty text.
            return index.column() < l.cells.size() ? l.cells.at(index.column()) : QString();
        case Qt::ToolTipRole:
            // A tooltip takes text that looks like markup for rich text: stored texts are
            // handed over as plain text, line breaks kept.
            return l.tooltip.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(l.tooltip, Qt::WhiteSpacePre));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        // The id is the same for each column, so any cell of a row identifies it.
        case Qt::UserRole:
            return l.id;
        default:
            return {};
    }
}

QVariant ReferenceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < headings_.size())
        return headings_.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
