/*
 * Keeps an on/off switch in the settings table and, while it is on, turns a change of an order's
 * paid amount into a cash journal row. book_paid_change asks enabled itself, so its callers need
 * not.
 */
#include "money/till_payments.h"

#include "common/clock.h"
#include "common/formats.h"
#include "money/cash_journal.h"
#include "store/db.h"

// A missing row reads as off, like any value but "1".
bool TillPayments::enabled(DB& db) {
    const std::optional<Row> r = db.one("SELECT value FROM settings WHERE key = ?", {SETTING_KEY});
    return r && r->text(u"value") == QLatin1String("1");
}

std::optional<QString> TillPayments::set_enabled(DB& db, const QString& role, bool on) {
    if (role != QLatin1String("admin")) return ADMIN_ONLY;
    db.exec("INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            {SETTING_KEY, on ? QStringLiteral("1") : QStringLiteral("0")});
    return std::nullopt;
}

double TillPayments::book_paid_change(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id, const Row& before,
                                      double paid_now, const QString& method) {
    // A new order or a null amount counts as 0, so a first payment is booked whole.
    const double paid_before = before.empty() || before.is_null(u"paid_amount") ? 0.0 : before.real(u"paid_amount");
    // Subtracted in whole kopecks to keep double remainders out: 1000.00 lowered to 700.00 gives
    // -30000, booked as -300.00.
    const qint64 change = formats::kopecks(paid_now) - formats::kopecks(paid_before);
    if (change == 0 || !enabled(db)) return 0;
    const double amount = double(change) / 100.0;
    const QString ticket = db.scalar("SELECT ticket_no FROM repairs WHERE id = ?", {repair_id}).toString();
    const QString comment =
        (change > 0 ? QStringLiteral("Оплата заказа ") : QStringLiteral("Исправление оплаты заказа ")) + ticket;
    db.exec(
        "INSERT INTO cash(entry_date, kind, category, amount, repair_id, comment, created_by, created_at, "
        "payment_method) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {date_str(clock), CASH_INCOME, CASH_CATEGORY_REPAIR, formats::round2(amount), repair_id, comment, user_id,
         now_str(clock), method});
    return amount;
}
