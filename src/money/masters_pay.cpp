/*
 * Works out what technicians earned and were paid, and books new percents and payouts. The two
 * dates checked by read_period are bound to the period statements below: masters sums pay_totals
 * per technician, while PayoutJournal and MasterWorks keep their place between calls so that rows
 * can be read in parts. summary and details drain those same readers in one go. A payout passes
 * check_payout first and then add_payout, which writes the payout and its cash expense together.
 * Earned and paid sums are rounded to the kopeck before they are subtracted.
 */
#include "money/masters_pay.h"

#include <QDate>
#include <limits>

#include "common/clock.h"
#include "common/formats.h"
#include "money/cash_journal.h"
#include "store/db.h"
#include "store/sql_day.h"

namespace {

// "YYYY-MM-DD" in ASCII digits naming a day that exists.
bool is_calendar_date(const QString& s) {
    // The length is tested first because the indexing here and below relies on ten characters. The
    // fixed width matters to the SQL too: days are compared as text, which follows the calendar
    // only with zero-padded parts.
    if (s.size() != 10 || s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-')) return false;
    // toInt alone would accept a sign or a space, so a month typed as "+1" has to be refused here.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9')) return false;
    // QDate refuses what has the right shape but names no day, such as 30 February or month 13.
    return QDate(s.left(4).toInt(), s.mid(5, 2).toInt(), s.mid(8, 2).toInt()).isValid();
}

QString percent_text(double percent) { return formats::general6(percent) + QLatin1Char('%'); }

// Every technician's figures for the period, from the running totals per technician and day
// (store/running_totals.h): a few thousand rows at most, whatever the number of orders.
constexpr const char* SUMMARY_SQL =
    "SELECT u.id, u.full_name, u.master_percent, COALESCE(t.works, 0) AS works, "
    "COALESCE(t.works_total, 0) AS works_total, COALESCE(t.earned, 0) AS earned, COALESCE(t.paid, 0) AS paid "
    "FROM users u "
    "LEFT JOIN (SELECT master_id, SUM(works) AS works, SUM(works_total) AS works_total, SUM(earned) AS earned, "
    "                  SUM(paid) AS paid "
    "           FROM pay_totals WHERE day BETWEEN ? AND ? GROUP BY master_id) t ON t.master_id = u.id "
    "WHERE u.role = 'master' "
    "ORDER BY u.full_name, u.id";

// The payout journal of the period, newest first, from after the payout (?3, ?4) on (from the
// newest when ?3 is NULL), at most ?5 of them.
constexpr const char* PAYOUTS_SQL =
    "SELECT mp.id, mp.payout_date, u.full_name, mp.amount, mp.comment "
    "FROM master_payouts mp LEFT JOIN users u ON u.id = mp.master_id "
    "WHERE date(mp.payout_date) BETWEEN ?1 AND ?2 AND (?3 IS NULL OR (mp.payout_date, mp.id) < (?3, ?4)) "
    "ORDER BY mp.payout_date DESC, mp.id DESC LIMIT ?5";

// The days of a period that hold a technician's works, newest first.
constexpr const char* WORK_DAYS_SQL =
    "SELECT day, works FROM pay_totals WHERE master_id = ? AND works > 0 AND day BETWEEN ? AND ? ORDER BY day DESC";

// One technician's service lines on the orders received on the days from ?2 to ?3 that hold his
// works, the most recently received order first and the newest line first. The orders of each
// day come from the index by intake day and each one's lines from the index by order (the "+"
// on the lines keeps the planner from reading all his lines of every year instead, the one on
// the day lets the typeless day of the index be compared with the text); the few rows are sorted.
constexpr const char* WORKS_OF_DAYS_SQL =
    "SELECT r.received_at, r.ticket_no, ri.name, ri.qty, ri.qty * ri.unit_price AS total, ri.master_pay "
    "FROM repairs r CROSS JOIN repair_items ri ON ri.repair_id = r.id "
    "WHERE " SQL_DAY_OF("r.received_at") " IN (SELECT +day FROM pay_totals WHERE master_id = ?1 AND works > 0 "
    "AND day BETWEEN ?2 AND ?3) AND +ri.item_type = 'service' AND +ri.master_id = ?1 "
    "ORDER BY r.received_at DESC, r.id DESC, ri.id DESC";

}  // namespace

QStringList MasterPayRow::cells() const {
    return {full_name,
            percent_text(percent),
            QString::number(works),
            formats::money2(works_total),
            formats::money2(earned),
            formats::money2(paid),
            formats::money2(balance)};
}

QStringList MasterWork::cells() const {
    return {date, ticket, name, formats::general6(qty), formats::money2(total), formats::money2(pay)};
}

QStringList PayoutRow::cells() const { return {date, master, formats::money2(amount), comment}; }

// The order must follow the members of Statements: all four are plain pointers, so a swap would
// still compile.
MastersPay::Statements MastersPay::statements() { return {SUMMARY_SQL, PAYOUTS_SQL, WORK_DAYS_SQL, WORKS_OF_DAYS_SQL}; }

std::optional<PayPeriod> MastersPay::read_period(const QString& start_text, const QString& end_text) {
    PayPeriod p{start_text.trimmed(), end_text.trimmed()};
    // An empty end becomes the earliest or the latest date that still passes the check below, so
    // the statements need no separate form for an open period.
    if (p.start.isEmpty()) p.start = QStringLiteral("0001-01-01");
    if (p.end.isEmpty()) p.end = QStringLiteral("9999-12-31");
    // The order of the two ends is not compared. With the start after the end BETWEEN matches
    // nothing, and the summary lists the technicians with zeros.
    if (!is_calendar_date(p.start) || !is_calendar_date(p.end)) return std::nullopt;
    return p;
}

std::vector<MasterPayRow> MastersPay::masters(DB& db, const PayPeriod& period) {
    std::vector<MasterPayRow> out;
    // The period filter sits inside the joined subquery, so a technician without totals in the
    // period still gets a row, with zeros from COALESCE.
    for (const Row& r : db.all(SUMMARY_SQL, {period.start, period.end})) {
        MasterPayRow m;
        m.master_id = r.integer(u"id");
        m.full_name = r.text(u"full_name");
        m.percent = r.real(u"master_percent");
        m.works = r.integer(u"works");
        m.works_total = r.real(u"works_total");
        m.earned = formats::round2(r.real(u"earned"));
        m.paid = formats::round2(r.real(u"paid"));
        // Subtracting the rounded figures keeps the row consistent with itself: earned 100.004 and
        // paid 50.006 show as 100.00 and 50.01 with a balance of 49.99, where the raw difference
        // would round to 50.00.
        m.balance = formats::round2(m.earned - m.paid);
        out.push_back(std::move(m));
    }
    return out;
}

MastersPaySummary MastersPay::summary(DB& db, const PayPeriod& period) {
    MastersPaySummary out{masters(db, period), {}};
    PayoutJournal journal(db, period);
    // With the largest possible count the first read comes back short of it, which sets at_end, so
    // the loop body runs once.
    while (!journal.at_end())
        for (PayoutRow& p : journal.next(std::numeric_limits<qint64>::max())) out.payouts.push_back(std::move(p));
    return out;
}

PayoutJournal::PayoutJournal(DB& db, const PayPeriod& period) : db_(db), period_(period) {}

// Continues after the last payout returned by comparing the pair of date and id, not by an offset.
// If a part ends with id 12 of some day, the next one starts with the lower ids of that same day,
// and a payout added at the top meanwhile does not shift the rows. The count must be positive, or
// the end is never detected.
std::vector<PayoutRow> PayoutJournal::next(qint64 count) {
    std::vector<PayoutRow> out;
    if (at_end_) return out;
    // An invalid QVariant is bound as NULL before the first read, which switches off the pair
    // comparison in the statement.
    const QVariant date = last_date_.isNull() ? QVariant() : QVariant(last_date_);
    for (const Row& r : db_.all(PAYOUTS_SQL, {period_.start, period_.end, date, last_id_, count}))
        out.push_back(
            {r.integer(u"id"), r.text(u"payout_date"), r.text(u"full_name"), r.real(u"amount"), r.text(u"comment")});
    // A full part leaves the end open: 400 payouts read by 200 take a third call, which returns
    // nothing and sets the flag.
    at_end_ = qint64(out.size()) < count;
    // An empty part has no last row, so the position stays as it was.
    if (!out.empty()) {
        last_date_ = out.back().date;
        last_id_ = out.back().id;
    }
    return out;
}

MasterWorks::MasterWorks(DB& db, qint64 master_id, const PayPeriod& period) : db_(db), master_id_(master_id) {
    // The days and their counts are read once here; at_end and the choice of days in next then
    // work from this list without a query.
    for (const Row& r : db.all(WORK_DAYS_SQL, {master_id, period.start, period.end}))
        days_.emplace_back(r.text(u"day"), r.integer(u"works"));
}

// Takes days until their counts add up to at_least, then reads the lines of that span with one
// statement. With days of 3, 5 and 4 works and at_least 6 it takes the first two, 8 works, and the
// next call starts at the third. Days are not split, so next_day_ is the whole position. at_least
// must be positive for next_day_ to move on.
std::vector<MasterWork> MasterWorks::next(qint64 at_least) {
    std::vector<MasterWork> out;
    if (at_end()) return out;
    // The list runs from newest to oldest, so the first day taken is the upper end of the span and
    // each further one lowers the other end.
    const QString last = days_[next_day_].first;
    QString first = last;
    for (qint64 works = 0; next_day_ < days_.size() && works < at_least; ++next_day_) {
        works += days_[next_day_].second;
        first = days_[next_day_].first;
    }
    for (const Row& r : db_.all(WORKS_OF_DAYS_SQL, {master_id_, first, last}))
        out.push_back({r.text(u"received_at").left(10), r.text(u"ticket_no"), r.text(u"name"), r.real(u"qty"),
                       r.real(u"total"), r.real(u"master_pay")});
    return out;
}

std::vector<MasterWork> MastersPay::details(DB& db, qint64 master_id, const PayPeriod& period) {
    MasterWorks works(db, master_id, period);
    std::vector<MasterWork> out;
    // A technician without works in the period has an empty day list, so the loop is skipped and
    // no lines are queried.
    while (!works.at_end())
        for (MasterWork& w : works.next(std::numeric_limits<qint64>::max())) out.push_back(std::move(w));
    return out;
}

double MastersPay::percent_of(DB& db, qint64 master_id) {
    return db.scalar("SELECT master_percent FROM users WHERE id = ?", {master_id}).toDouble();
}

PayInput MastersPay::read_percent(const QString& text) {
    const std::optional<double> v = formats::read_amount_or(text, 0.0);
    if (!v) return {std::nullopt, QStringLiteral("Введите корректный процент, например 30.")};
    // Both bounds are allowed: 0 and 100 pass.
    if (*v < 0 || *v > 100) return {std::nullopt, QStringLiteral("Процент должен быть от 0 до 100.")};
    // "-0" is stored and shown as 0.
    return {*v + 0.0, QString()};
}

// Writes the percent as given, so the caller has to pass a value that read_percent accepted.
void MastersPay::save_percent(DB& db, qint64 master_id, double percent) {
    db.exec("UPDATE users SET master_percent = ? WHERE id = ?", {percent, master_id});
}

// Has three outcomes: a warning without an amount, an amount alone, or an amount with a question
// the user should confirm before add_payout. A balance of 1000.00 raises the question for 1200 but
// not for 1000, so an advance is possible but not unnoticed.
PayoutCheck MastersPay::check_payout(const QString& amount_text, double balance) {
    const std::optional<double> typed = formats::read_amount_or(amount_text, 0.0);
    if (!typed) return {std::nullopt, QStringLiteral("Введите корректную сумму выплаты."), QString()};
    // The amount booked is the amount to the kopeck: 0.004 would book a payout of 0.00.
    const double amount = formats::round2(*typed);
    if (amount <= 0) return {std::nullopt, QStringLiteral("Сумма выплаты должна быть больше нуля."), QString()};
    PayoutCheck out{amount, QString(), QString()};
    const double shown = formats::round2(balance);
    // Both sides are already rounded to the kopeck; the tolerance is far below 0.01, so it hides
    // floating-point noise but not a real excess of one kopeck.
    if (amount - shown > 1e-9)
        out.question = QStringLiteral("Выплата ") + formats::money2(amount) +
                       QStringLiteral(" больше текущего остатка ") + formats::money2(shown) +
                       QStringLiteral(". Всё равно записать?");
    return out;
}

qint64 MastersPay::add_payout(DB& db, const Clock& clock, qint64 created_by, qint64 master_id, double amount) {
    // Rounded once for both inserts, so the payout and the cash expense carry the same amount
    // whatever the caller passed.
    const double booked = formats::round2(amount);
    // The name is copied into the comment text, so the entry keeps the name as it was at booking.
    const QString name = db.scalar("SELECT full_name FROM users WHERE id = ?", {master_id}).toString();
    const QString comment = QStringLiteral("Выплата мастеру ") + name;
    const QString today = date_str(clock);
    const QString now = now_str(clock);
    // Both inserts must stay between this line and the commit, or a payout could be stored without
    // its expense in the cash journal.
    Transaction tx(db);
    const qint64 id =
        db.exec(
              "INSERT INTO master_payouts(master_id, amount, payout_date, comment, created_by, created_at) "
              "VALUES(?, ?, ?, ?, ?, ?)",
              {master_id, booked, today, comment, created_by, now})
            .last_insert_id;
    // repair_id is NULL because the expense belongs to no single order.
    db.exec(
        "INSERT INTO cash(entry_date, kind, category, amount, repair_id, comment, created_by, created_at) "
        "VALUES(?, ?, ?, ?, NULL, ?, ?, ?)",
        {today, CASH_EXPENSE, CASH_CATEGORY_PAYOUT, booked, comment, created_by, now});
    tx.commit();
    return id;
}

double MastersPay::balance(DB& db, qint64 user_id) {
    // An aggregate without GROUP BY returns one row even when nothing matches, so r can be
    // dereferenced and a user without totals gets 0.
    const auto r = db.one("SELECT COALESCE(SUM(earned), 0), COALESCE(SUM(paid), 0) FROM pay_totals WHERE master_id = ?",
                          {user_id});
    // Rounds each sum before subtracting, as masters does, so that this figure agrees with the
    // summary's balance over the whole history.
    return formats::round2(formats::round2(r->at(0).toDouble()) - formats::round2(r->at(1).toDouble()));
}
