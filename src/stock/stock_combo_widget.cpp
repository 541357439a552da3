#include "stock/stock_combo_widget.h"

#include <QPainter>
#include <QPainterPath>

StockCombo::StockCombo(QWidget* parent, const QStringList& items, int width, bool editable) : QComboBox(parent) {
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    addItems(items);
    setFixedSize(width, 32);
    setStyleSheet(QStringLiteral(
        "QComboBox { border: 1px solid #DDE2EA; border-radius: 10px; padding: 0 24px 0 8px; background: white;"
        " color: #252A34; }"
        "QComboBox:focus { border-color: #087FC4; }"
        "QComboBox::drop-down { border: none; width: 24px; }"
        "QComboBox::down-arrow { image: none; width: 0; height: 0; }"
        "QComboBox QLineEdit { border: none; background: transparent; padding: 0; }"
        "QComboBox QAbstractItemView { border: 1px solid #DDE2EA; background: white; color: #252A34;"
        " selection-background-color: #ECECFF; selection-color: #4F46E5; outline: 0; }"));
}

void StockCombo::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(isEnabled() ? "#656D7A" : "#B8BEC8"));
    pen.setWidthF(1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const QPointF c(width() - 14.0, height() / 2.0 + 1.0);
    QPainterPath chevron;
    chevron.moveTo(c.x() - 4.0, c.y() - 2.5);
    chevron.lineTo(c.x(), c.y() + 1.5);
    chevron.lineTo(c.x() + 4.0, c.y() - 2.5);
    p.drawPath(chevron);
}
