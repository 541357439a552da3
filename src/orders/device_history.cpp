/*
 * Looks up earlier repairs of a device by serial number or IMEI and words them as one sentence for
 * the user. visits gathers the rows and works out the last warranty day of each; line formats
 * them, asking warranty_part whether that day still matters today.
 */
#include "orders/device_history.h"

#include <QStringList>

#include "orders/warranty.h"
#include "store/db.h"

std::vector<DeviceHistory::Visit> DeviceHistory::visits(DB& db, std::optional<qint64> repair_id, const QString& serial,
                                                        const QString& imei, int limit) {
    const QString s = serial.trimmed(), i = imei.trimmed();
    std::vector<Visit> out;
    // Without this return two blank numbers would reach the last query and match the repairs whose
    // IMEI is blank.
    if (s.isEmpty() && i.isEmpty()) return out;
    // An unsaved order has no id; -1 stands in because "id <> NULL" is never true in SQL and would
    // return no rows.
    const qint64 self = repair_id.value_or(-1);
    // One fixed statement per case, so that each uses the indexes on the trimmed columns.
    std::vector<Row> rows;
    // The OR is used only when both numbers are filled, so a blank one cannot match other blank
    // ones.
    if (!s.isEmpty() && !i.isEmpty())
        rows = db.all(
            "SELECT id, ticket_no, received_at, status, issued_at, warranty_days FROM repairs WHERE id <> ? AND "
            "(TRIM(serial_no) = ? OR TRIM(imei) = ?) ORDER BY received_at DESC, id DESC LIMIT ?",
            {self, s, i, limit});
    else if (!s.isEmpty())
        rows = db.all(
            "SELECT id, ticket_no, received_at, status, issued_at, warranty_days FROM repairs WHERE id <> ? AND "
            "TRIM(serial_no) = ? ORDER BY received_at DESC, id DESC LIMIT ?",
            {self, s, limit});
    else
        rows = db.all(
            "SELECT id, ticket_no, received_at, status, issued_at, warranty_days FROM repairs WHERE id <> ? AND "
            "TRIM(imei) = ? ORDER BY received_at DESC, id DESC LIMIT ?",
            {self, i, limit});
    for (const Row& r : rows)
        out.push_back({r.integer(u"id"), r.text(u"ticket_no"), r.text(u"received_at").left(10), r.text(u"status"),
                       Warranty::last_day(r)});
    return out;
}

// Empty when `today` is invalid, the visit has no warranty day, or the warranty does not cover
// today. The leading comma lets line append the result straight after the status.
QString DeviceHistory::warranty_part(const Visit& v, const QDate& today) {
    if (!today.isValid() || !v.warranty_last_day || !Warranty::covers(*v.warranty_last_day, today)) return {};
    return QStringLiteral(", ") + Warranty::active_text(*v.warranty_last_day);
}

QString DeviceHistory::line(const std::vector<Visit>& visits, const QDate& today) {
    if (visits.empty()) return {};
    QStringList parts;
    for (const Visit& v : visits)
        parts << v.ticket + QStringLiteral(" (") + v.date + QStringLiteral(", ") + v.status + warranty_part(v, today) +
                     QLatin1Char(')');
    return QStringLiteral("Этот аппарат уже был в ремонте: ") + parts.join(QStringLiteral(", "));
}
