/*
 * Sets up a fixed-size drop-down; text typed into it never joins its list.
 */
#include "stock/stock_combo_widget.h"

StockCombo::StockCombo(QWidget* parent, const QStringList& items, int width, bool editable) : QComboBox(parent) {
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    addItems(items);
    setFixedSize(width, 32);
}
