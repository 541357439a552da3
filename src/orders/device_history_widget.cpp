/*
 * Turns the earlier orders found for a serial number or IMEI into one line of links, and hides the
 * label when none are found. Each show_for call queries again and replaces both text and tooltip.
 * A clicked link hands its href, the order id written there, back through open_order.
 */
#include "orders/device_history_widget.h"

#include <QStringList>

#include "orders/device_history.h"

DeviceHistoryWidget::DeviceHistoryWidget(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("deviceHistory"));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setStyleSheet(
        QStringLiteral("QLabel#deviceHistory { color: #8A5A00; background: #FFF6E0; border-radius: 8px;"
                       " padding: 5px 10px; }"));
    connect(this, &QLabel::linkActivated, this, [this](const QString& href) { emit open_order(href.toLongLong()); });
    hide();
}

void DeviceHistoryWidget::show_for(DB& db, std::optional<qint64> repair_id, const QString& serial, const QString& imei,
                                   const QDate& today) {
    const auto visits = DeviceHistory::visits(db, repair_id, serial, imei);
    if (visits.empty()) {
        clear();
        setToolTip(QString());
        hide();
        return;
    }
    QStringList parts;
    // The id goes in first and the four texts together in one arg call, so a "%4" inside a ticket
    // is not taken for a placeholder. Escaping keeps stored text from being read as markup.
    for (const auto& v : visits)
        parts << QStringLiteral("<a href=\"%1\" style=\"color:#087FC4;\">%2</a> (%3, %4%5)")
                     .arg(v.repair_id)
                     .arg(v.ticket.toHtmlEscaped(), v.date.toHtmlEscaped(), v.status.toHtmlEscaped(),
                          DeviceHistory::warranty_part(v, today).toHtmlEscaped());
    setText(QStringLiteral("Этот аппарат уже был в ремонте: ") + parts.join(QStringLiteral(", ")));
    setToolTip(DeviceHistory::line(visits, today));
    show();
}
