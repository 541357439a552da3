#pragma once
#include <QComboBox>

// A tool-bar drop-down in the look of the entry fields (32 high, corner radius 10) with a
// drawn chevron: a style sheet that rounds a combo box also drops its native arrow.
class StockCombo : public QComboBox {
    Q_OBJECT
public:
    StockCombo(QWidget* parent, const QStringList& items, int width, bool editable);

protected:
    void paintEvent(QPaintEvent* event) override;
};
