/*
 * Works out what is still owed on an order, prepares the figures for the payment confirmation and
 * writes the confirmed payment to the cash journal. The debt rule sits in one function that both
 * info and read go through. Nothing here changes the order's own row.
 */
#include "orders/handover.h"

#include <algorithm>

#include "common/clock.h"
#include "common/formats.h"
#include "money/cash_journal.h"
#include "store/db.h"

// Rounding comes before the subtraction as well as after: 1500.004 less 1000 gives 500.00. An
// overpaid order yields 0, not a negative debt.
double Handover::debt(double final_cost, double paid) {
    // The debt as the confirmation shows it and the payment status counts it: in kopecks.
    return std::max(0.0, formats::round2(formats::round2(final_cost) - formats::round2(paid)));
}

double Handover::debt_of(const Row& r) {
    return debt(r.is_null(u"final_cost") ? 0.0 : r.real(u"final_cost"),
                r.is_null(u"paid_amount") ? 0.0 : r.real(u"paid_amount"));
}

HandoverInfo Handover::info(const QString& ticket_no, double final_cost, double paid, const QString& method) {
    return {ticket_no, debt(final_cost, paid), METHODS.contains(method) ? method : METHODS.first()};
}

std::optional<HandoverInfo> Handover::read(DB& db, qint64 repair_id) {
    const auto r =
        db.one("SELECT ticket_no, final_cost, paid_amount, payment_method FROM repairs WHERE id = ?", {repair_id});
    if (!r) return std::nullopt;
    // The zeros are placeholders: debt_of replaces the result on the next line, since it also
    // copes with null amounts.
    HandoverInfo out = info(r->text(u"ticket_no"), 0, 0, r->text(u"payment_method"));
    out.debt = debt_of(*r);
    return out;
}

void Handover::book_cash(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id, const QString& ticket_no,
                         double debt, const QString& method) {
    db.exec(
        "INSERT INTO cash(entry_date, kind, category, amount, repair_id, comment, created_by, created_at, "
        "payment_method) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {date_str(clock), CASH_INCOME, CASH_CATEGORY_REPAIR, formats::round2(debt), repair_id,
         QStringLiteral("Оплата заказа ") + ticket_no, user_id, now_str(clock), method});
}
