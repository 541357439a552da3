#pragma once
// The shared look of tables: striped rows, first-line columns, column widths that fill the view.
#include <QList>
#include <QMap>
#include <QString>
#include <QStyledItemDelegate>
#include <optional>

class QTableView;

namespace style {

// Paints the model's row background (stripes) under the styled item: the table style sheet
// would otherwise paint its own background instead. Every table made by setup_table has it.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A column of multi-line texts in one-line rows: shows the first line, ending in "…" when more
// follows, and the whole text, as typed, in the tooltip.
class FirstLineDelegate : public RowDelegate {
public:
    using RowDelegate::RowDelegate;
    static QString first_line(const QString& text);
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Rows 38 px, headings bold 10 on #F7F8FB, flat, one row selected at a time.
void setup_table(QTableView* table);

// Gives a table's columns their design widths (widened where a heading needs more) and keeps
// the columns filling the visible width: spare width goes to `give_way`, and in a view too
// narrow for the design widths that column shrinks first (down to its heading), then the
// others in proportion, each down to its heading. The columns stay resizable by hand; the
// fit runs again whenever the view changes width. Columns in `keep_whole` never shrink below
// their design width; those in `least` never below the width given there.
void fit_columns(QTableView* table, const QList<int>& widths, int give_way, const QList<int>& keep_whole = {},
                 const QMap<int, int>& least = {});
// Fits the columns again, after one was shown or hidden.
void refit_columns(QTableView* table);

// The smallest width at which a column shows its heading whole.
int heading_width(const QTableView* table, int column);

// The row selected in a single-selection table, if any.
std::optional<int> selected_row(const QTableView* table);

}  // namespace style
