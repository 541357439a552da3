#pragma once
#include <QComboBox>

// A tool-bar drop-down in the look of the entry fields (32 high, corner radius 10).
class StockCombo : public QComboBox {
    Q_OBJECT
public:
    StockCombo(QWidget* parent, const QStringList& items, int width, bool editable);
};
