#include "orders/device_history.h"

#include <QStringList>

#include "store/db.h"

std::vector<DeviceHistory::Visit> DeviceHistory::visits(DB& db, std::optional<qint64> repair_id, const QString& serial,
                                                        const QString& imei, int limit) {
    const QString s = serial.trimmed(), i = imei.trimmed();
    std::vector<Visit> out;
    if (s.isEmpty() && i.isEmpty()) return out;
    const qint64 self = repair_id.value_or(-1);
    for (const Row& r : db.all("SELECT id, ticket_no, received_at, status FROM repairs WHERE id <> ? AND "
                               "((? <> '' AND TRIM(serial_no) = ?) OR (? <> '' AND TRIM(imei) = ?)) "
                               "ORDER BY received_at DESC, id DESC LIMIT ?",
                               {self, s, s, i, i, limit}))
        out.push_back({r.integer(u"id"), r.text(u"ticket_no"), r.text(u"received_at").left(10), r.text(u"status")});
    return out;
}

QString DeviceHistory::line(const std::vector<Visit>& visits) {
    if (visits.empty()) return {};
    QStringList parts;
    for (const Visit& v : visits)
        parts << v.ticket + QStringLiteral(" (") + v.date + QStringLiteral(", ") + v.status + QLatin1Char(')');
    return QStringLiteral("Этот аппарат уже был в ремонте: ") + parts.join(QStringLiteral(", "));
}
