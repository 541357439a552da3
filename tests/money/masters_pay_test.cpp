/*
 * Runs the technicians' pay code against a throwaway database: services on orders give what was
 * earned, payouts give what was paid, and the balance is the difference to the kopeck. Rows go in
 * as plain SQL, so a test can store dates and amounts that the program's own forms might not
 * produce. The results are mostly compared as the text cells a user reads, which checks sums,
 * rounding and formatting together. A period picks works by the intake date of their order and
 * payouts by their own date, while MastersPay::balance takes no period. Recording a payout also
 * writes a cash row, and the two must succeed or fail together.
 */
#include <gtest/gtest.h>

#include "money/masters_pay.h"
#include "store/db.h"
#include "support/test_db.h"

namespace {

// googletest builds a new fixture for each test, so the database is fresh and both counters start
// at 0. That is why tests can name ticket numbers such as ZT-0001 outright.
struct PayFixture : ::testing::Test {
    TestDb tdb;
    DB& db() { return tdb.db(); }
    int orders = 0;
    int users = 0;

    // The counter gives each technician a login of its own (m1, m2), so two of them can share a
    // test. The percent is only displayed: line() stores the pay it is given and never works it
    // out from this figure.
    qint64 master(const QString& name, double percent = 0) {
        const qint64 id = make_user(db(), "master", QStringLiteral("m%1").arg(++users), name).integer(u"id");
        db().exec("UPDATE users SET master_percent = ? WHERE id = ?", {percent, id});
        return id;
    }
    // The intake text is bound as it comes, with no check. Tests rely on this to store a bare
    // date, a date with a time, or words that are no date at all.
    qint64 order(const QString& received_at) {
        const qint64 c =
            db().exec("INSERT INTO customers(full_name, phone, created_at) VALUES('К', '1', 'x')").last_insert_id;
        // The number is padded to four digits, so the first order of a test is ZT-0001 and the
        // second ZT-0002.
        return db()
            .exec(
                "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
                "updated_at) VALUES(?, ?, 'Ноутбук', 'x', 'Новый', ?, 'x', 'x')",
                {QStringLiteral("ZT-%1").arg(++orders, 4, 10, QLatin1Char('0')), c, received_at})
            .last_insert_id;
    }
    // The technician is a QVariant so that a line can be stored with NULL for nobody. The added
    // date defaults to the test's today; it differs from the intake date on purpose, because only
    // the latter may decide the period.
    void line(qint64 repair, const QString& type, QVariant master_id, double qty, double price, double pay,
              const QString& name = QStringLiteral("Работа"), const QString& added = QStringLiteral("2026-12-20")) {
        db().exec(
            "INSERT INTO repair_items(repair_id, item_type, name, qty, unit_price, created_at, master_id, master_pay) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
            {repair, type, name, qty, price, added, master_id, pay});
    }
    // Writes the journal row alone, with no cash row beside it, and lets the test choose the date.
    // MastersPay::add_payout takes the date from the clock instead.
    void payout(qint64 master_id, double amount, const QString& date, const QString& comment = {}) {
        db().exec(
            "INSERT INTO master_payouts(master_id, amount, payout_date, comment, created_by, created_at) "
            "VALUES(?, ?, ?, ?, 1, 'x')",
            {master_id, amount, date, comment});
    }
    // Dereferences the result unchecked, so both ends must be readable dates or empty. Refused
    // input belongs in the test that calls read_period directly.
    static PayPeriod period(const char* start, const char* end) { return *MastersPay::read_period(start, end); }
    // The columns are name, percent, number of works, their total, pay earned, paid out and
    // balance. Tests index into them, for example [1] for the percent and [6] for the balance.
    static std::vector<QStringList> cells(const MastersPaySummary& s) {
        std::vector<QStringList> out;
        for (const MasterPayRow& m : s.masters) out.push_back(m.cells());
        return out;
    }
};

}  // namespace

TEST(MastersPayPeriod, EmptyEndsCoverAllTimeAndEachEndMustBeACalendarDate) {
    struct Case {
        const char* start;
        const char* end;
        const char* want_start;  // null: refused
        const char* want_end;
    } cases[] = {
        {"", "", "0001-01-01", "9999-12-31"},
        {"  ", "\t2026-12-20 ", "0001-01-01", "2026-12-20"},
        {" 2026-12-01", "", "2026-12-01", "9999-12-31"},
        {"2026-12-21", "2026-12-01", "2026-12-21", "2026-12-01"},  // start after end is a period too
        {"2024-02-29", "2024-02-29", "2024-02-29", "2024-02-29"},
        {"2026-02-29", "", nullptr, nullptr},
        {"2026-12-32", "", nullptr, nullptr},
        {"", "2026-13-01", nullptr, nullptr},
        {"2026-1-01", "", nullptr, nullptr},
        {"20261201", "", nullptr, nullptr},
        {"2026-12-01 10:00", "", nullptr, nullptr},
        {"01.12.2026", "", nullptr, nullptr},
        {"２０２６-12-01", "", nullptr, nullptr},
        {"+026-12-01", "", nullptr, nullptr},
    };
    // The texts go through fromUtf8 because one case has full-width digits: they are digits to
    // Unicode, yet the date must be refused.
    for (const Case& c : cases) {
        const auto p = MastersPay::read_period(QString::fromUtf8(c.start), QString::fromUtf8(c.end));
        // A null want_start marks the whole period as refused, even when the bad end is the second
        // one, as with month 13. want_end is not read in that case.
        if (!c.want_start) {
            EXPECT_FALSE(p) << c.start << " | " << c.end;
            continue;
        }
        // Stops the test here, since the next lines would dereference an empty optional.
        ASSERT_TRUE(p) << c.start << " | " << c.end;
        EXPECT_EQ(p->start, c.want_start);
        EXPECT_EQ(p->end, c.want_end);
    }
}

// Each order and line stands for one rule, and the amounts differ enough to show which row was
// wrongly counted or lost. The same data is then read over the whole history and over an inverted
// period.
TEST_F(PayFixture, TheOrdersIntakeDateDecidesAndOnlyTechniciansServiceLinesCount) {
    const qint64 boris = master("Борисов", 30);
    const qint64 alex = master("Алексеев", 12.5);
    db().exec("UPDATE users SET active = 0 WHERE id = ?", {alex});  // blocked, still listed
    const qint64 manager = make_user(db(), "manager", "mgr", "Менеджеров").integer(u"id");

    const qint64 on_start = order("2026-12-01 09:00:00");
    // Compared as plain text, this value sorts after "2026-12-20" and would drop out. It has to
    // count, so the time of day must be cut off before the comparison with the end date.
    const qint64 on_end = order("2026-12-20 18:59:59");
    // One second before the period opens, the counterpart of the order received on the start date.
    const qint64 before = order("2026-11-30 23:59:59");
    const qint64 after = order("2026-12-21");
    line(on_start, "service", boris, 2, 1500, 900);
    line(on_start, "part", boris, 1, 5000, 0);                      // parts earn nothing and are not works
    line(on_end, "service", boris, 1, 999.99, 300);                 // received on the end date: counted
    line(before, "service", boris, 1, 100, 30, "x", "2026-12-20");  // added today, received before: not counted
    line(after, "service", boris, 1, 100, 30);
    line(on_end, "service", manager, 1, 700, 70);    // a manager is never listed
    line(on_end, "service", QVariant(), 1, 400, 0);  // no technician
    line(on_start, "service", alex, 3, 33.33, 12.5);
    payout(boris, 500, "2026-12-05");
    payout(boris, 100, "2026-11-30");  // outside
    payout(boris, 50.5, "2026-12-20");
    payout(manager, 1000, "2026-12-10");  // appears in the journal, not in the summary

    const MastersPaySummary s = MastersPay::summary(db(), period("2026-12-01", "2026-12-20"));
    ASSERT_EQ(s.masters.size(), 2u);
    // Alex was created second but comes first, so the list does not follow the ids; the names are
    // in alphabetical order.
    EXPECT_EQ(s.masters[0].master_id, alex);
    // For Борисов the total is 2 x 1500 + 999.99 = 3999.99, the pay 900 + 300 = 1200 and the
    // payouts 500 + 50.50 = 550.50, which leaves 649.50. The third column counts lines, not
    // quantity: 2 works, although the quantities add up to 3.
    EXPECT_EQ(cells(s), (std::vector<QStringList>{
                            {"Алексеев", "12.5%", "1", "99.99", "12.50", "0.00", "12.50"},
                            {"Борисов", "30%", "2", "3999.99", "1200.00", "550.50", "649.50"},
                        }));
    QStringList journal;
    for (const PayoutRow& p : s.payouts) journal << p.cells().join(" | ");
    // The latest date comes first, and the manager's payout is listed although he has no row among
    // the technicians. Each text ends in a separator because the last cell, the comment, is empty.
    EXPECT_EQ(journal, (QStringList{"2026-12-20 | Борисов | 50.50 | ", "2026-12-10 | Менеджеров | 1000.00 | ",
                                    "2026-12-05 | Борисов | 500.00 | "}));

    // Empty fields: the whole history.
    const MastersPaySummary all = MastersPay::summary(db(), period("", ""));
    // The two orders outside the period add 100 each to the total and 30 each to the pay, and the
    // payout of November adds 100: 1260.00 - 650.50 = 609.50.
    EXPECT_EQ(all.masters[1].cells(), (QStringList{"Борисов", "30%", "4", "4199.99", "1260.00", "650.50", "609.50"}));
    EXPECT_EQ(all.payouts.size(), 4u);

    // Start after end: every technician with nothing, no payouts.
    const MastersPaySummary none = MastersPay::summary(db(), period("2026-12-20", "2026-12-01"));
    EXPECT_EQ(cells(none), (std::vector<QStringList>{
                               {"Алексеев", "12.5%", "0", "0.00", "0.00", "0.00", "0.00"},
                               {"Борисов", "30%", "0", "0.00", "0.00", "0.00", "0.00"},
                           }));
    EXPECT_TRUE(none.payouts.empty());
}

// Payouts carry a date without a time, so the date alone cannot order those of one day. They are
// entered with the days interleaved: the 20th gives the fourth, then the second, and the 19th
// gives the third, then the first.
TEST_F(PayFixture, PayoutsOfOneDayAreListedNewestFirst) {
    const qint64 m = master("Мастеров");
    payout(m, 1, "2026-12-19", "первая");
    payout(m, 2, "2026-12-20", "вторая");
    payout(m, 3, "2026-12-19", "третья");
    payout(m, 4, "2026-12-20", "четвёртая");
    QStringList comments;
    for (const PayoutRow& p : MastersPay::summary(db(), period("", "")).payouts) comments << p.comment;
    EXPECT_EQ(comments, (QStringList{"четвёртая", "вторая", "третья", "первая"}));
}

// The older order is created first, so it gets ZT-0001 and must still come last. Within ZT-0002
// the line entered later, Пайка, precedes Чистка.
TEST_F(PayFixture, DetailsListTheLatestOrderFirstAndTheNewestLineFirst) {
    const qint64 m = master("Мастеров");
    const qint64 older = order("2026-12-02 10:00:00");
    const qint64 newer = order("2026-12-10");
    line(older, "service", m, 1, 1000, 100, "Замена экрана");
    line(newer, "service", m, 2.5, 1000, 250, "Чистка");
    // A large price shows that the amount is printed in full, not shortened to an exponent such as
    // 1.23457e+06.
    line(newer, "service", m, 1, 1234567, 0, "Пайка");
    line(newer, "part", m, 1, 300, 0, "Деталь");
    line(order("2026-11-30"), "service", m, 1, 50, 5, "Вне периода");
    std::vector<QStringList> rows;
    for (const MasterWork& w : MastersPay::details(db(), m, period("2026-12-01", ""))) rows.push_back(w.cells());
    // The time is cut from the intake date, the quantity is printed in short form (1, 2.5) and the
    // amount is quantity times price: 2.5 x 1000 = 2500.00. The part and the order from November
    // are left out.
    EXPECT_EQ(rows, (std::vector<QStringList>{
                        {"2026-12-10", "ZT-0002", "Пайка", "1", "1234567.00", "0.00"},
                        {"2026-12-10", "ZT-0002", "Чистка", "2.5", "2500.00", "250.00"},
                        {"2026-12-02", "ZT-0001", "Замена экрана", "1", "1000.00", "100.00"},
                    }));
}

// Unreadable text and a number out of range get different warnings, and neither gives a value. An
// empty field is valid and means 0. NaN compares false with both bounds, so a range check alone
// could let it through; it must be refused as unreadable.
TEST(MastersPayPercent, ReadsZeroToHundredWithACommaAsThePoint) {
    struct Case {
        const char* text;
        std::optional<double> value;
        const char* warning;
    } cases[] = {
        {"12,5", 12.5, ""},
        {"100", 100.0, ""},
        {"0", 0.0, ""},
        {"", 0.0, ""},
        {" 33.3333 ", 33.3333, ""},
        {"100.01", std::nullopt, "Процент должен быть от 0 до 100."},
        {"-0.5", std::nullopt, "Процент должен быть от 0 до 100."},
        {"тридцать", std::nullopt, "Введите корректный процент, например 30."},
        {"1,5,0", std::nullopt, "Введите корректный процент, например 30."},
        {"nan", std::nullopt, "Введите корректный процент, например 30."},
    };
    for (const Case& c : cases) {
        const PayInput r = MastersPay::read_percent(QString::fromUtf8(c.text));
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.warning, QString::fromUtf8(c.warning)) << c.text;
    }
    // "-0" is kept as 0, not shown as "-0%".
    EXPECT_FALSE(std::signbit(*MastersPay::read_percent("-0").value));
}

// 12.5 has an exact binary form and can be compared directly. One third of 100 has none, and it is
// shown cut to four decimals.
TEST_F(PayFixture, APercentIsStoredAsReadAndShownInShortForm) {
    const qint64 m = master("Мастеров");
    MastersPay::save_percent(db(), m, *MastersPay::read_percent("12,5").value);
    EXPECT_EQ(MastersPay::percent_of(db(), m), 12.5);
    EXPECT_EQ(MastersPay::summary(db(), period("", "")).masters[0].cells()[1], "12.5%");
    MastersPay::save_percent(db(), m, 100.0 / 3);
    EXPECT_EQ(MastersPay::summary(db(), period("", "")).masters[0].cells()[1], "33.3333%");
}

// The check has three outcomes: a warning without an amount, an amount alone, or an amount with a
// question. In the last one the payout is allowed, but the caller has to ask first. Both sides are
// compared to the kopeck: 99,999 becomes 100.00, which equals the balance and raises no question,
// while 0,004 becomes 0.00 and is refused. With a negative balance even a small payout asks.
TEST(MastersPayPayout, TheAmountIsCheckedToTheKopeckAndAskedAboveTheBalance) {
    struct Case {
        const char* text;
        double balance;
        std::optional<double> amount;
        const char* warning;
        const char* question;
    } cases[] = {
        {"", 100, std::nullopt, "Сумма выплаты должна быть больше нуля.", ""},
        {"0", 100, std::nullopt, "Сумма выплаты должна быть больше нуля.", ""},
        {"-5", 100, std::nullopt, "Сумма выплаты должна быть больше нуля.", ""},
        {"0,004", 100, std::nullopt, "Сумма выплаты должна быть больше нуля.", ""},  // books 0.00
        {"сто", 100, std::nullopt, "Введите корректную сумму выплаты.", ""},
        {"1e999", 100, std::nullopt, "Введите корректную сумму выплаты.", ""},
        {"100", 100, 100.0, "", ""},
        {"99,999", 100, 100.0, "", ""},  // 100.00 to the kopeck: not above the balance
        {"0.1", 0.1, 0.1, "", ""},
        {"100.01", 100, 100.01, "", "Выплата 100.01 больше текущего остатка 100.00. Всё равно записать?"},
        {"1500", 1000, 1500.0, "", "Выплата 1500.00 больше текущего остатка 1000.00. Всё равно записать?"},
        {"10", -500, 10.0, "", "Выплата 10.00 больше текущего остатка -500.00. Всё равно записать?"},
    };
    for (const Case& c : cases) {
        const PayoutCheck r = MastersPay::check_payout(QString::fromUtf8(c.text), c.balance);
        EXPECT_EQ(r.amount, c.amount) << c.text;
        EXPECT_EQ(r.warning, QString::fromUtf8(c.warning)) << c.text;
        EXPECT_EQ(r.question, QString::fromUtf8(c.question)) << c.text;
    }
}

TEST_F(PayFixture, APayoutIsBookedTwiceAndTheBalanceMayTurnNegative) {
    const qint64 m = master("Мастеров");
    line(order("2026-12-01"), "service", m, 1, 3000, 1000);
    // The amount has a stray fraction of a kopeck, and both rows below must hold 1500.00. The 1
    // before the technician is the user recorded as created_by.
    const qint64 id = MastersPay::add_payout(db(), tdb.clock, 1, m, 1500.004);
    const Row p = *db().one("SELECT * FROM master_payouts WHERE id = ?", {id});
    EXPECT_EQ(p.real(u"amount"), 1500.0);
    EXPECT_EQ(p.text(u"payout_date"), "2026-12-20");
    EXPECT_EQ(p.text(u"comment"), "Выплата мастеру Мастеров");
    EXPECT_EQ(p.integer(u"created_by"), 1);
    EXPECT_EQ(p.text(u"created_at"), "2026-12-20 10:30:00");
    // No WHERE is needed: the helpers write nothing to cash, so the only row there is the one
    // add_payout made.
    const Row c = *db().one("SELECT * FROM cash");
    EXPECT_EQ(c.text(u"entry_date"), "2026-12-20");
    EXPECT_EQ(c.text(u"kind"), "Расход");
    EXPECT_EQ(c.text(u"category"), "Зарплата мастеру");
    EXPECT_EQ(c.real(u"amount"), 1500.0);
    EXPECT_EQ(c.text(u"comment"), "Выплата мастеру Мастеров");
    // The expense belongs to the technician as a whole, not to an order, so it carries no order
    // id.
    EXPECT_TRUE(c.is_null(u"repair_id"));
    EXPECT_EQ(c.integer(u"created_by"), 1);
    // 1000 earned less 1500 paid. The summary over all time and the separate balance query must
    // give the same figure.
    EXPECT_EQ(MastersPay::summary(db(), period("", "")).masters[0].cells()[6], "-500.00");
    EXPECT_EQ(MastersPay::balance(db(), m), -500.0);
    // Dated today: a past period does not show it.
    const MastersPaySummary past = MastersPay::summary(db(), period("2026-12-01", "2026-12-19"));
    EXPECT_EQ(past.masters[0].paid, 0.0);
    EXPECT_TRUE(past.payouts.empty());
}

// The trigger makes the insert into cash fail, which stands in for a write that breaks halfway.
// Without a shared transaction the payout would stay in the journal with no expense in the till.
TEST_F(PayFixture, AFailedCashRowTakesThePayoutWithIt) {
    const qint64 m = master("Мастеров");
    db().exec_script(
        "CREATE TEMP TRIGGER no_cash BEFORE INSERT ON cash BEGIN SELECT RAISE(ABORT, 'касса недоступна'); END");
    EXPECT_THROW(MastersPay::add_payout(db(), tdb.clock, 1, m, 100), DbError);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM master_payouts").toLongLong(), 0);
    // A depth left above 0 would mean the failed transaction is still open, and later writes would
    // land inside it.
    EXPECT_EQ(db().transaction_depth(), 0);
}

// The balance looks at no dates: an order of 2020 and a payout dated 2030 both count. The other
// technician's 70 must not leak in.
TEST_F(PayFixture, TheAllTimeBalanceCountsEveryServiceLineAndPayout) {
    const qint64 m = master("Мастеров");
    line(order("2020-01-01"), "service", m, 1, 100, 0.1);
    line(order("2026-12-20"), "service", m, 1, 100, 0.2);
    line(order("2026-12-20"), "part", m, 1, 100, 50);  // parts do not count even with a figure
    line(order("2026-12-20"), "service", master("Другой"), 1, 100, 70);
    payout(m, 0.05, "2030-01-01");
    // 0.1 + 0.2 is 0.30000000000000004 in binary; to the kopeck it is 0.30.
    EXPECT_EQ(MastersPay::balance(db(), m), 0.25);
    // An id with no rows gives 0 rather than an error.
    EXPECT_EQ(MastersPay::balance(db(), 12345), 0.0);
}

TEST_F(PayFixture, AnOrderWithAnUnreadableIntakeDateFallsInNoPeriod) {
    const qint64 m = master("Мастеров");
    line(order("2026-12-01 09:00:00"), "service", m, 1, 1000, 100);
    // The earliest date a period can start from; it must count, so the lower bound is inclusive.
    line(order("0001-01-01"), "service", m, 1, 10, 1);
    // Queries afresh on each call, so the same expectation can be checked before and after the
    // unreadable order is added.
    const auto works = [&] { return MastersPay::summary(db(), period("", "")).masters[0].cells(); };
    EXPECT_EQ(works(), (QStringList{"Мастеров", "0%", "2", "1010.00", "101.00", "0.00", "101.00"}));
    // date() cannot read it: not counted even over the whole history.
    line(order("вчера"), "service", m, 1, 500, 50);
    EXPECT_EQ(works(), (QStringList{"Мастеров", "0%", "2", "1010.00", "101.00", "0.00", "101.00"}));
    // The list of works must drop the same order as the summary, or its rows would not add up to
    // the totals.
    EXPECT_EQ(MastersPay::details(db(), m, period("", "")).size(), 2u);
}

// "now" is a text date() reads as the moment of reading: an index on date() refuses it, and it
// must not make the order unsavable or the file unopenable. It counts as no date.
TEST_F(PayFixture, AnIntakeTextNowIsStoredAndCountsAsNoDate) {
    const qint64 m = master("Мастеров");
    line(order("2026-12-01"), "service", m, 1, 1000, 100);
    // The spellings differ in case because SQLite accepts the word in any of them. Each pass
    // stores one more order, three in all, which the last check counts.
    for (const char* text : {"now", "NOW", "Now"}) ASSERT_NO_THROW(line(order(text), "service", m, 1, 500, 50)) << text;
    EXPECT_EQ(MastersPay::summary(db(), period("", "")).masters[0].cells(),
              (QStringList{"Мастеров", "0%", "1", "1000.00", "100.00", "0.00", "100.00"}));
    EXPECT_EQ(MastersPay::summary(db(), period("2026-01-01", "2026-12-31")).masters[0].cells()[2], "1");

    // The schema routine runs again over such rows (the next start, a restored copy).
    tdb.reopen();
    // LIKE without wildcards ignores the case of ASCII letters, so one pattern finds the three
    // spellings.
    EXPECT_EQ(tdb.db().scalar("SELECT COUNT(*) FROM repairs WHERE received_at LIKE 'now'").toInt(), 3);
}

// The page reads the works and the journal a part at a time: the parts, taken in any size, are
// the whole list in its order, with no row twice and none left out (whole days of works; payouts
// of one day cut anywhere).
TEST_F(PayFixture, WorksAndPayoutsReadInPartsAreTheWholeListInOrder) {
    const qint64 m = master("Иванов");
    const qint64 other = master("Петров");
    // Three orders share one day and differ in time or have none, and 2026-11-20 lies before the
    // period. That leaves four orders with two works each, the 8 expected below.
    for (const char* day : {"2026-12-01", "2026-12-03 08:00", "2026-12-03 17:30", "2026-11-20", "2026-12-03"}) {
        const qint64 r = order(QString::fromLatin1(day));
        line(r, "service", m, 1, 100, 10, QStringLiteral("Первая ") + day);
        line(r, "service", other, 1, 100, 10);
        line(r, "service", m, 2, 50, 5, QStringLiteral("Вторая ") + day);
    }
    // Five payouts fall on the 3rd and two on the 1st, alternating between the technicians. The
    // journal covers both people, hence 7 rows.
    for (int i = 0; i < 7; ++i) payout(i % 2 ? m : other, 10 + i, i < 5 ? "2026-12-03" : "2026-12-01");
    const PayPeriod p = period("2026-11-25", "");
    const std::vector<MasterWork> whole = MastersPay::details(db(), m, p);
    ASSERT_EQ(whole.size(), 8u);
    // The plain 2026-12-03 order was created last, yet the one of 17:30 comes first: within a day
    // the time decides before the order of entry.
    EXPECT_EQ(whole.front().name, "Вторая 2026-12-03 17:30");
    EXPECT_EQ(whole.back().name, "Первая 2026-12-01");
    const std::vector<PayoutRow> journal = MastersPay::summary(db(), p).payouts;
    ASSERT_EQ(journal.size(), 7u);
    // Size 1 cuts at each possible place, and 3 and 5 divide neither 8 nor 7, so the last part
    // comes out short.
    for (qint64 part : {1, 2, 3, 5}) {
        SCOPED_TRACE(part);
        MasterWorks works(db(), m, p);
        std::vector<QStringList> read;
        while (!works.at_end())
            for (const MasterWork& w : works.next(part)) read.push_back(w.cells());
        std::vector<QStringList> want;
        for (const MasterWork& w : whole) want.push_back(w.cells());
        EXPECT_EQ(read, want);

        PayoutJournal pages(db(), p);
        std::vector<qint64> ids, want_ids;
        while (!pages.at_end())
            for (const PayoutRow& r : pages.next(part)) ids.push_back(r.id);
        for (const PayoutRow& r : journal) want_ids.push_back(r.id);
        EXPECT_EQ(ids, want_ids);
    }
}
