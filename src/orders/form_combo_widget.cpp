/*
 * Lets QComboBox paint itself first, then draws a small downward triangle centred 18 pixels from
 * the right edge, paler when disabled.
 */
#include "orders/form_combo_widget.h"

#include <QPainter>

void FormCombo::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(isEnabled() ? "#5E6674" : "#B8BEC8"));
    const QPointF c(width() - 18.0, height() / 2.0 + 1.0);
    const QPointF arrow[] = {c + QPointF(-5, -3), c + QPointF(5, -3), c + QPointF(0, 3)};
    p.drawPolygon(arrow, 3);
}
