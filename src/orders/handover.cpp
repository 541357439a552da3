#include "orders/handover.h"

#include <algorithm>

#include "common/clock.h"
#include "common/formats.h"
#include "common/vocab.h"
#include "store/db.h"

namespace {
double debt_of(const Row& r) {
    const double final_cost = r.is_null(u"final_cost") ? 0.0 : r.real(u"final_cost");
    const double paid = r.is_null(u"paid_amount") ? 0.0 : r.real(u"paid_amount");
    // The debt as the confirmation shows it, in kopecks: a remainder below half a kopeck books
    // nothing, and what is booked is the amount shown.
    return formats::round2(std::max(0.0, final_cost - paid));
}
}  // namespace

std::optional<HandoverInfo> Handover::read(DB& db, qint64 repair_id) {
    const auto r =
        db.one("SELECT ticket_no, final_cost, paid_amount, payment_method FROM repairs WHERE id = ?", {repair_id});
    if (!r) return std::nullopt;
    HandoverInfo info;
    info.ticket_no = r->text(u"ticket_no");
    info.debt = debt_of(*r);
    const QString method = r->text(u"payment_method");
    info.preset_method = METHODS.contains(method) ? method : METHODS.first();
    return info;
}

double Handover::confirm(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id, const QString& method) {
    Transaction tx(db);
    const auto r = db.one("SELECT ticket_no, final_cost, paid_amount FROM repairs WHERE id = ?", {repair_id});
    if (!r) return 0;
    const double debt = debt_of(*r);
    if (debt <= 0) return 0;
    const QString now = now_str(clock);
    db.exec(
        "INSERT INTO cash(entry_date, kind, category, amount, repair_id, comment, created_by, created_at, "
        "payment_method) VALUES(?, 'Доход', 'Оплата ремонта', ?, ?, ?, ?, ?, ?)",
        {date_str(clock), debt, repair_id, QStringLiteral("Оплата заказа ") + r->text(u"ticket_no"), user_id, now,
         method});
    db.exec(
        "UPDATE repairs SET paid_amount = COALESCE(paid_amount, 0) + ?, payment_status = ?, payment_method = ?, "
        "updated_at = ? WHERE id = ?",
        {debt, PAYMENT_VALUES.at(2), method, now, repair_id});
    tx.commit();
    return debt;
}
