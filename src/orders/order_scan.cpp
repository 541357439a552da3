/*
 * Splits a scanned text into ticket and id, then accepts the id only when the stored order carries
 * the same ticket.
 */
#include "orders/order_scan.h"

#include <QRegularExpression>

#include "store/db.h"

std::optional<OrderScan::Code> OrderScan::parse(const QString& text) {
    // At most 18 digits fit a qint64, so toLongLong below cannot overflow.
    static const QRegularExpression form(QStringLiteral("^Zentaro CRM \\| Order (.+) \\| ID ([0-9]{1,18})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    return Code{m.captured(1), m.captured(2).toLongLong()};
}

OrderScan::Result OrderScan::find(DB& db, const QString& text) {
    Result r;
    const auto code = parse(text);
    if (!code) return r;
    r.is_code = true;
    const auto row = db.one("SELECT ticket_no FROM repairs WHERE id = ?", {code->repair_id});
    if (row && row->text(u"ticket_no") == code->ticket) r.repair_id = code->repair_id;
    return r;
}
