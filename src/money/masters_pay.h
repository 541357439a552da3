#pragma once
// The technicians' pay: what each earned on service lines in a period, what was paid out,
// their percents and the payouts, which are booked twice (payout and cash expense).
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class DB;
class Clock;

// Both ends inclusive, "YYYY-MM-DD".
struct PayPeriod {
    QString start;
    QString end;
};

struct MasterPayRow {
    qint64 master_id = 0;
    QString full_name;
    double percent = 0;
    qint64 works = 0;
    double works_total = 0;  // qty x price over the lines
    double earned = 0;       // master_pay over the lines, to the kopeck
    double paid = 0;         // payouts dated in the period, to the kopeck
    double balance = 0;      // earned - paid, to the kopeck; may be negative
    // "Мастер", "Процент", "Работ", "Сумма работ", "Начислено", "Выплачено", "Остаток"
    QStringList cells() const;
};

struct MasterWork {
    QString date;  // first ten characters of the order's received_at
    QString ticket;
    QString name;
    double qty = 0;
    double total = 0;
    double pay = 0;
    // "Дата", "Заказ", "Работа", "Кол-во", "Клиенту", "Мастеру"
    QStringList cells() const;
};

struct PayoutRow {
    qint64 id = 0;
    QString date;
    QString master;
    double amount = 0;
    QString comment;
    // "Дата", "Мастер", "Сумма", "Комментарий"
    QStringList cells() const;
};

struct MastersPaySummary {
    std::vector<MasterPayRow> masters;  // every "master" account by full name, blocked ones included
    std::vector<PayoutRow> payouts;     // newest first
};

// A figure read from a form: the value, or the warning that refuses it.
struct PayInput {
    std::optional<double> value;
    QString warning;
};

// A payout that passed the checks; `question` is set when it exceeds the balance shown.
struct PayoutCheck {
    std::optional<double> amount;  // to the kopeck
    QString warning;
    QString question;
};

// One technician's works of a period, newest first, read a few days at a time: the days that
// hold his works come from the running totals, so a page never reads the orders of days
// without them, nor more of the period than it shows.
class MasterWorks {
public:
    MasterWorks(DB& db, qint64 master_id, const PayPeriod& period);
    bool at_end() const { return next_day_ >= days_.size(); }
    // The works of the next whole days, at least `at_least` of them unless the period ends first.
    std::vector<MasterWork> next(qint64 at_least);

private:
    DB& db_;
    qint64 master_id_;
    std::vector<std::pair<QString, qint64>> days_;  // day and works on it, newest first
    size_t next_day_ = 0;
};

// The payout journal of a period, newest first, read a part at a time.
class PayoutJournal {
public:
    PayoutJournal(DB& db, const PayPeriod& period);
    bool at_end() const { return at_end_; }
    // The next `count` payouts, fewer at the end.
    std::vector<PayoutRow> next(qint64 count);

private:
    DB& db_;
    PayPeriod period_;
    QString last_date_;  // of the last payout read; null before the first
    qint64 last_id_ = 0;
    bool at_end_ = false;
};

class MastersPay {
public:
    static inline const QString PERIOD_WARNING = QStringLiteral("Период укажите в формате YYYY-MM-DD.");

    // Empty ends mean the whole history; each end must be a real calendar date.
    static std::optional<PayPeriod> read_period(const QString& start_text, const QString& end_text);

    // The order's intake date decides which lines count; the payout date decides which payouts.
    static MastersPaySummary summary(DB& db, const PayPeriod& period);
    // The summary's technicians alone (the page reads the journal through PayoutJournal).
    static std::vector<MasterPayRow> masters(DB& db, const PayPeriod& period);
    // Every work of the technician in the period (MasterWorks reads them a part at a time).
    static std::vector<MasterWork> details(DB& db, qint64 master_id, const PayPeriod& period);
    static double percent_of(DB& db, qint64 master_id);

    // 0 to 100; empty is 0, a comma is the decimal point.
    static PayInput read_percent(const QString& text);
    static void save_percent(DB& db, qint64 master_id, double percent);

    static PayoutCheck check_payout(const QString& amount_text, double balance);
    // The payout row and its cash expense, in one transaction. Returns the payout's id.
    static qint64 add_payout(DB& db, const Clock& clock, qint64 created_by, qint64 master_id, double amount);

    // The statements of a refresh, for measuring them bare: the summary (start, end), the payout
    // journal (start, end), a technician's days (master, start, end) and his works of some of
    // them (master, first day, last day).
    struct Statements {
        const char* summary;
        const char* payouts;
        const char* work_days;
        const char* works_of_days;
    };
    static Statements statements();

    // All time, no period: master_pay of every service line crediting the user minus every
    // payout to him (the sidebar's "Зарплата на балансе").
    static double balance(DB& db, qint64 user_id);
};
