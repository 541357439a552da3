#pragma once
// The order table's columns as the user arranges them: shown or hidden from the heading's
// context menu, moved and widened by dragging, each kept per login between starts in
// "ui_state.ini" in the data folder; and a cell too narrow for its text shows the whole text
// as a tooltip.
#include <QObject>
#include <QSet>
#include <QString>

#include "kit/style.h"

class QTableView;
class QMenu;

// A column whose text wraps onto a second line when its width is too narrow for one.
class WrappedTextDelegate : public style::RowDelegate {
public:
    using style::RowDelegate::RowDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Whether the text is drawn whole in the cell.
    static bool fits(const QTableView* table, const QModelIndex& index);
};

class OrderListColumns : public QObject {
public:
    // Reads the arrangement saved for `login` from `settings_file` and applies it to `table`,
    // whose model must be set; every later change by the user is saved there at once.
    OrderListColumns(QTableView* table, const QString& settings_file, const QString& login);

    // The heading's context menu: one checkable entry per column; the last shown column cannot
    // be hidden.
    QMenu* column_menu();
    void set_column_shown(int column, bool shown);
    // Whether the text of a cell is drawn whole in its width.
    static bool fits(const QTableView* table, int row, int column);

    // A column the user has sized: its width is kept from now on.
    void sized_by_hand(int column);

    void save() const;
    void restore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString group() const;

    QTableView* table_;
    QString file_;
    QString login_;
    QSet<int> sized_;  // columns the user has sized by hand
    bool restoring_ = false;
};
