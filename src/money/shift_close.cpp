/*
 * Closes a cash shift: sums the cash rows since the previous close by payment method, compares the
 * expected cash with the counted cash and stores the result. current produces the figures to show,
 * and close takes those same figures back, recalculates them up to the same last row and refuses
 * if they differ. Closes form a chain, each starting from the last row and the counted cash of the
 * one before. Stored closes are read back as written, not recalculated.
 */
#include "money/shift_close.h"

#include <algorithm>

#include "common/clock.h"
#include "common/formats.h"
#include "money/cash_journal.h"
#include "store/db.h"

namespace {

// The figures of the rows after `after` up to `upto`, with the opening of the close before.
void add_rows(DB& db, ShiftFigures& f) {
    // Expenses enter the sum with a minus; a row of some other kind is counted in n but adds 0. An
    // empty or NULL method is folded into one name, which ends up in the last branch below.
    const auto rows = db.all(
        "SELECT COALESCE(NULLIF(payment_method, ''), 'Не выбран') AS method, COUNT(*) AS n, "
        "TOTAL(CASE WHEN kind = ? THEN amount WHEN kind = ? THEN -amount ELSE 0 END) AS net "
        "FROM cash WHERE id > ? AND id <= ? GROUP BY method",
        {CASH_INCOME, CASH_EXPENSE, f.first_cash_id, f.last_cash_id});
    // A method not named here goes to unmarked, so its money still shows up in the figures.
    for (const Row& r : rows) {
        const QString m = r.text(u"method");
        const double net = r.real(u"net");
        f.rows += r.integer(u"n");
        if (m == QStringLiteral("Наличные"))
            f.cash += net;
        else if (m == QStringLiteral("Карта"))
            f.card += net;
        else if (m == QStringLiteral("СБП"))
            f.sbp += net;
        else if (m == QStringLiteral("Банковский перевод"))
            f.transfer += net;
        else if (m == QStringLiteral("Смешанная оплата"))
            f.mixed += net;
        else
            f.unmarked += net;
    }
    // Rounded after the loop because several groups can add to unmarked.
    for (double* v : {&f.cash, &f.unmarked, &f.card, &f.sbp, &f.transfer, &f.mixed}) *v = formats::round2(*v);
}

ShiftFigures figures_upto(DB& db, std::optional<qint64> upto) {
    ShiftFigures f;
    // Without an earlier close the fields keep their initial values.
    if (const auto prev = db.one("SELECT id, closed_at, last_cash_id, counted_cash FROM cash_closes ORDER BY id DESC "
                                 "LIMIT 1")) {
        f.previous_close_id = prev->integer(u"id");
        f.previous_closed_at = prev->text(u"closed_at");
        // Despite its name this is the last row already closed, and the sum starts after it: with
        // 120 here and 135 as the newest, the shift holds ids 121 to 135.
        f.first_cash_id = prev->integer(u"last_cash_id");
        // The new shift opens with the money counted, not the money expected, so an earlier
        // difference is not carried over.
        f.opening = formats::round2(prev->real(u"counted_cash"));
    }
    const qint64 newest = db.scalar("SELECT COALESCE(MAX(id), 0) FROM cash").toLongLong();
    // The upper end never falls below the lower one. If the newest row left is 118 after a close
    // at 120, the shift is empty and its end stays at 120.
    f.last_cash_id = std::max(f.first_cash_id, upto.value_or(newest));
    add_rows(db, f);
    return f;
}

// Leaves previous_closed_at unset, since the table stores only the id of the previous close;
// record_of fills it from the query.
ShiftFigures stored_figures(const Row& r) {
    ShiftFigures f;
    f.previous_close_id = r.integer(u"previous_close_id");
    f.first_cash_id = r.integer(u"first_cash_id");
    f.last_cash_id = r.integer(u"last_cash_id");
    f.rows = r.integer(u"cash_rows");
    f.opening = r.real(u"opening_cash");
    f.cash = r.real(u"cash_amount");
    f.unmarked = r.real(u"unmarked_amount");
    f.card = r.real(u"card_amount");
    f.sbp = r.real(u"sbp_amount");
    f.transfer = r.real(u"transfer_amount");
    f.mixed = r.real(u"mixed_amount");
    return f;
}

// The left join keeps closes whose user no longer has a row. The text ends in a space so that
// callers can append their WHERE or ORDER BY.
constexpr const char* READ_CLOSE =
    "SELECT k.*, COALESCE(u.full_name, '—') AS user_name, "
    "COALESCE((SELECT p.closed_at FROM cash_closes p WHERE p.id = k.previous_close_id), '') AS previous_closed_at "
    "FROM cash_closes k LEFT JOIN users u ON u.id = k.closed_by ";

ShiftCloseRecord record_of(const Row& r) {
    ShiftCloseRecord out;
    out.id = r.integer(u"id");
    out.closed_at = r.text(u"closed_at");
    out.closed_by = r.text(u"user_name");
    out.figures = stored_figures(r);
    out.figures.previous_closed_at = r.text(u"previous_closed_at");
    out.expected = r.real(u"expected_cash");
    out.counted = r.real(u"counted_cash");
    out.difference = r.real(u"difference");
    out.comment = r.text(u"comment");
    return out;
}

}  // namespace

// Unmarked rows count as cash in the drawer, while card, SBP, transfer and mixed sums stay out.
// Opening 1000, cash 500, unmarked -200 and card 900 give 1300.
double ShiftFigures::expected_cash() const { return formats::round2(opening + cash + unmarked); }

// Amounts are compared in kopecks so that floating-point tails do not count as a change.
// previous_closed_at is left out, as the id already identifies the close.
bool ShiftFigures::same_as(const ShiftFigures& o) const {
    using formats::kopecks;
    return previous_close_id == o.previous_close_id && first_cash_id == o.first_cash_id &&
           last_cash_id == o.last_cash_id && rows == o.rows && kopecks(opening) == kopecks(o.opening) &&
           kopecks(cash) == kopecks(o.cash) && kopecks(unmarked) == kopecks(o.unmarked) &&
           kopecks(card) == kopecks(o.card) && kopecks(sbp) == kopecks(o.sbp) &&
           kopecks(transfer) == kopecks(o.transfer) && kopecks(mixed) == kopecks(o.mixed);
}

ShiftFigures ShiftClose::current(DB& db) { return figures_upto(db, std::nullopt); }

std::optional<double> ShiftClose::read_counted(const QString& text) {
    const std::optional<double> v = formats::read_amount(text);
    // Zero is accepted, since a drawer may be empty. The sign is tested before rounding, so -0.004
    // is refused too.
    if (!v || *v < 0) return std::nullopt;
    return formats::round2(*v);
}

ShiftCloseResult ShiftClose::close(DB& db, const Clock& clock, const UserRecord& user, const ShiftFigures& shown,
                                   const QString& counted_text, const QString& comment) {
    if (!db.has_permission(user, "cash.edit")) return {std::nullopt, NO_RIGHT};
    const std::optional<double> counted = read_counted(counted_text);
    if (!counted) return {std::nullopt, BAD_COUNTED};
    // Opened before the figures are read again, so that the comparison and the insert belong to
    // one transaction.
    Transaction tx(db);
    // The rows of the shift as the user saw them; a row added meanwhile belongs to the next one.
    const ShiftFigures f = figures_upto(db, shown.last_cash_id);
    // With 135 as the last row shown, a new row 136 does not matter, but a changed amount in row
    // 130 or another close made meanwhile does. The user then has to look at fresh figures;
    // nothing has been written.
    if (!f.same_as(shown)) return {std::nullopt, CHANGED};
    const double expected = f.expected_cash();
    // The values follow the column list by position. The difference is counted minus expected, so
    // 1250 counted against 1300 is stored as -50, a shortage. The comment is trimmed before it is
    // cut, so outer spaces do not use up its length.
    const auto r = db.exec(
        "INSERT INTO cash_closes(closed_at, closed_by, previous_close_id, first_cash_id, last_cash_id, cash_rows, "
        "opening_cash, cash_amount, unmarked_amount, card_amount, sbp_amount, transfer_amount, mixed_amount, "
        "expected_cash, counted_cash, difference, comment) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {now_str(clock), user.integer(u"id"), f.previous_close_id, f.first_cash_id, f.last_cash_id, f.rows, f.opening,
         f.cash, f.unmarked, f.card, f.sbp, f.transfer, f.mixed, expected, *counted,
         formats::round2(*counted - expected), comment.trimmed().left(MAX_COMMENT)});
    tx.commit();
    return {r.last_insert_id, QString()};
}

std::optional<ShiftCloseRecord> ShiftClose::read(DB& db, qint64 id) {
    const auto r = db.one(std::string(READ_CLOSE) + "WHERE k.id = ?", {id});
    if (!r) return std::nullopt;
    return record_of(*r);
}

// The highest id is taken as the latest close, the same rule figures_upto uses to find the
// previous one.
std::optional<ShiftCloseRecord> ShiftClose::last(DB& db) {
    const auto r = db.one(std::string(READ_CLOSE) + "ORDER BY k.id DESC LIMIT 1");
    if (!r) return std::nullopt;
    return record_of(*r);
}

// Rearranges the text by position into DD.MM.YYYY HH:MM, dropping the seconds. Anything too short
// to hold the minutes is returned unchanged.
QString ShiftClose::shown_time(const QString& timestamp) {
    // "YYYY-MM-DD HH:MM:SS" as written by the close itself.
    if (timestamp.size() < 16) return timestamp;
    return timestamp.mid(8, 2) + QLatin1Char('.') + timestamp.mid(5, 2) + QLatin1Char('.') + timestamp.left(4) +
           QLatin1Char(' ') + timestamp.mid(11, 5);
}

QString ShiftClose::last_close_text(const std::optional<ShiftCloseRecord>& r) {
    if (!r) return QStringLiteral("Смена ещё не закрывалась.");
    return QStringLiteral("Последнее закрытие смены: ") + shown_time(r->closed_at) + QStringLiteral(", ") +
           r->closed_by + QStringLiteral(". Ожидалось ") + formats::money2(r->expected) +
           QStringLiteral(", пересчитано ") + formats::money2(r->counted);
}

QString ShiftClose::difference_text(const ShiftCloseRecord& r) {
    return QStringLiteral("расхождение ") + formats::money2(r.difference);
}
