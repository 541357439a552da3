/*
 * Reads and changes the cash table. recent() brings the newest rows together with sums over the
 * whole journal, and CashListing turns those numbers into the texts shown to the user. Adding and
 * deleting do not touch a listing already read, so the caller has to call recent() again. An
 * unusable amount comes back as a warning, without an exception.
 */
#include "money/cash_journal.h"

#include "common/clock.h"
#include "common/formats.h"
#include "store/db.h"

QString CashEntry::amount_text() const { return formats::field_text(amount); }

QString CashListing::totals_text() const {
    return QStringLiteral("Доход: ") + formats::money2(income) + QStringLiteral("   Расход: ") +
           formats::money2(expense) + QStringLiteral("   Остаток: ") + formats::money2(balance());
}

QString CashListing::listed_text() const {
    if (all_rows <= qint64(rows.size())) return {};
    return QStringLiteral("Показаны последние %1 записей из %2").arg(rows.size()).arg(all_rows);
}

CashListing CashJournal::recent(DB& db) {
    CashListing out;
    // Newest means the highest id, not the latest entry_date.
    const auto rows = db.all("SELECT id, entry_date, kind, amount, comment FROM cash ORDER BY id DESC LIMIT ?",
                             {qint64(LISTED_ROWS)});
    out.rows.reserve(rows.size());
    for (const Row& r : rows)
        out.rows.push_back(
            {r.integer(u"id"), r.text(u"entry_date"), r.text(u"kind"), r[u"amount"], r.text(u"comment")});
    // TOTAL gives 0.0 where SUM would give NULL on an empty journal. A row of another kind counts
    // in n but in neither sum. An aggregate without GROUP BY returns exactly one row, which is why
    // `sums` is used untested.
    const std::optional<Row> sums = db.one(
        "SELECT COUNT(*) AS n, TOTAL(CASE WHEN kind = ? THEN amount END) AS income, "
        "TOTAL(CASE WHEN kind = ? THEN amount END) AS expense FROM cash",
        {CASH_INCOME, CASH_EXPENSE});
    out.all_rows = sums->integer(u"n");
    out.income = sums->real(u"income");
    out.expense = sums->real(u"expense");
    return out;
}

CashAddResult CashJournal::add_cash(DB& db, const Clock& clock, qint64 user_id, const QString& kind,
                                    const QString& amount_text, const QString& comment) {
    // Not a number, not finite (1e999) or beyond the amount bound is refused.
    const std::optional<double> amount = formats::read_amount_or(amount_text, 0.0);
    if (!amount) return {std::nullopt, QStringLiteral("Введите сумму.")};
    // A manual row belongs to no order, hence the NULL repair_id.
    const auto r = db.exec(
        "INSERT INTO cash(entry_date, kind, category, amount, repair_id, comment, created_by, created_at) "
        "VALUES(?, ?, ?, ?, NULL, ?, ?, ?)",
        {date_str(clock), kind, CASH_CATEGORY_OTHER, formats::round2(*amount), comment.trimmed(), user_id,
         now_str(clock)});
    return {r.last_insert_id, QString()};
}

// An unknown id matches no row, so deleting twice does no harm.
void CashJournal::delete_cash(DB& db, qint64 id) { db.exec("DELETE FROM cash WHERE id = ?", {id}); }
