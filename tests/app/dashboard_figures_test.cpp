/*
 * Checks the dashboard's figures against a database filled row by row under a fixed clock. The
 * fixture's helpers insert orders and cash entries, and figures() computes everything anew from
 * the database on each call, so a test can change rows between calls and compare periods. The
 * expected values pin down period boundaries, unreadable dates, rounding, the order of lists and
 * the exact summary text. In that text the first six lines are fixed, and the employee and stock
 * blocks follow only when they have something to list.
 */
#include <gtest/gtest.h>

#include "app/dashboard_figures.h"
#include "common/vocab.h"
#include "support/test_db.h"

namespace {

// The test clock stands at 2026-12-20 10:30.
struct DashboardTest : ::testing::Test {
    // Must stay the first member: the initialiser of customer below already inserts through it,
    // and members are initialised in the order of their declaration.
    TestDb tdb;
    DB& db() { return tdb.db(); }
    qint64 customer =
        db().exec("INSERT INTO customers(full_name, phone, created_at) VALUES('Клиент', '1', '')").last_insert_id;
    // Number of the next ticket, counted up by order(). Deleting the orders does not set it back,
    // so tickets stay distinct within a test.
    int next = 1;

    // Inserts one order for the shared customer and returns its id. Tickets are padded to four
    // digits, so the eleventh order of a test is ZT-0011; tests that compare tickets depend on how
    // many orders came before. Without a master the column is NULL.
    qint64 order(const QString& received_at, const QString& status = QStringLiteral("Новый"), double final_cost = 0,
                 const QVariant& master = QVariant()) {
        return db()
            .exec(
                "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, final_cost, received_at, "
                "assigned_master_id, created_at, updated_at) VALUES(?, ?, 'Ноутбук', 'x', ?, ?, ?, ?, '', '')",
                {QStringLiteral("ZT-%1").arg(next++, 4, 10, QLatin1Char('0')), customer, status, final_cost,
                 received_at, master})
            .last_insert_id;
    }
    void cash(const QString& date, const QString& kind, double amount) {
        db().exec("INSERT INTO cash(entry_date, kind, category, amount, created_at) VALUES(?, ?, 'Прочее', ?, '')",
                  {date, kind, amount});
    }
    // The default is the month, which reaches back 30 days from the clock to 2026-11-20; tests
    // that name no period rely on it.
    DashboardFigures figures(const QString& period = QStringLiteral("Месяц")) {
        return DashboardFigures::compute(db(), tdb.clock, period);
    }
    // The card values as shown, in the order of the cards: all orders, open, ready, today,
    // revenue.
    static QStringList values(const DashboardFigures& f) {
        QStringList out;
        for (const DashboardCard& c : f.cards()) out << c.value;
        return out;
    }
};

TEST_F(DashboardTest, ANewDatabaseShowsZerosAndNoBlocks) {
    const DashboardFigures f = figures();
    EXPECT_EQ(values(f), (QStringList{"0", "0", "0", "0", "0 ₽"}));
    QStringList labels, colours;
    for (const DashboardCard& c : f.cards()) labels << c.label, colours << c.colour;
    EXPECT_EQ(labels, (QStringList{"Всего ремонтов", "Открытые", "Готовы к выдаче", "За сегодня", "Выручка"}));
    EXPECT_EQ(colours, (QStringList{"#087FC4", "#0D9AA6", "#16A36A", "#F28A32", "#2563B8"}));
    // The adjacent literals join into one text, so the files line reads as a single line. Nothing
    // follows the time of the last refresh: with no employee to list and no stock, both blocks are
    // left out along with their headings.
    EXPECT_EQ(f.summary_text(),
              "Средний чек: 0.00 ₽\nРасходы: 0.00 ₽\nЧистый результат: 0.00 "
              "₽\nФото "
              "и "
              "видео "
              "в "
              "заказах: "
              "0\n"
              "Период: Месяц\nПоследнее обновление: 20.12.2026 10:30");
}

// A period starts its number of days before today, 0, 7, 30 or 365, and that first day is
// included. It has no upper end, so a future date counts under each period. Text that gives no
// date counts only under all time.
TEST_F(DashboardTest, EachPeriodKeepsTheOrdersReceivedOnOrAfterItsFirstDay) {
    // Received-at texts, and under which periods each one counts.
    struct Case {
        const char* received_at;
        bool today, week, month, year;
    };
    const Case cases[] = {
        {"2026-12-20 09:15:00", true, true, true, true},
        {"2026-12-21", true, true, true, true},  // a date in the future passes
        {"2026-12-19", false, true, true, true},
        {"2026-12-13", false, true, true, true},  // 7 days ago
        {"2026-12-12", false, false, true, true},
        {"2026-11-20", false, false, true, true},  // 30 days ago
        {"2026-11-19 23:59:59", false, false, false, true},
        {"2025-12-20", false, false, false, true},  // 365 days ago
        {"2025-12-19", false, false, false, false},
        {"20.12.2026", false, false, false, false},  // unreadable by date(): all time only
        {" 2026-12-20", false, false, false, false},
        {"now", false, false, false, false},  // date() would make it today on every day: no date
        {"NOW", false, false, false, false},
    };
    // In the same order as the flags of a case; expected below is matched to it by index.
    const char* periods[] = {"Сегодня", "Неделя", "Месяц", "Год"};
    for (const Case& c : cases) {
        // Leaves just the order of this case, so the total is exactly 1 or 0.
        db().exec("DELETE FROM repairs");
        order(QString::fromUtf8(c.received_at));
        const bool expected[] = {c.today, c.week, c.month, c.year};
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(figures(QString::fromUtf8(periods[p])).total, expected[p] ? 1 : 0)
                << c.received_at << " under " << periods[p];
        const DashboardFigures all = figures(QStringLiteral("Всё время"));
        EXPECT_EQ(all.total, 1) << c.received_at;
        // The card for today wants the very day, unlike the period of the same name: 2026-12-21
        // counts in the total under today's period but gives 0 here. The text with a leading space
        // is not today either.
        EXPECT_EQ(all.today, QByteArray(c.received_at).startsWith("2026-12-20") ? 1 : 0) << c.received_at;
    }
}

// Revenue is the final cost of issued orders whose intake date lies in the period; the date of
// issue plays no part. The refused order counts in the totals, but its 900 is not revenue and it
// is not open.
TEST_F(DashboardTest, CardsCountStatusesAndRevenueFollowsTheIntakeDate) {
    order("2026-12-20", "Новый");
    order("2026-12-20", "Готов");
    order("2026-12-20 08:00:00", "Отказ / без ремонта", 900);
    order("2026-12-18", "Выдан", 1234567.5);
    order("20.12.2026", "Готов");  // unreadable: counted only under all time, never today
    // Received last month, issued today: nothing for today's revenue.
    const qint64 old = order("2026-11-10", "Выдан", 5000);
    db().exec("UPDATE repairs SET issued_at = '2026-12-20 10:00:00' WHERE id = ?", {old});

    const DashboardFigures today = figures(QStringLiteral("Сегодня"));
    // Three orders came in today, of which the new and the ready one are open. The issued order
    // came in two days earlier, so it first appears in the week.
    EXPECT_EQ(values(today), (QStringList{"3", "2", "1", "3", "0 ₽"}));
    // The card rounds to whole roubles, 1234567.5 to 1234568, and separates thousands with a
    // no-break space, which an ordinary space in the expected text would not match.
    EXPECT_EQ(values(figures(QStringLiteral("Неделя"))), (QStringList{"4", "2", "1", "3", "1\u00A0234\u00A0568 ₽"}));
    // All time adds the order with the unreadable date, which is open and ready, and the older
    // issued one: 1234567.5 + 5000 = 1239567.5, shown as 1 239 568.
    EXPECT_EQ(values(figures(QStringLiteral("Всё время"))),
              (QStringList{"6", "3", "2", "3", "1\u00A0239\u00A0568 ₽"}));
    EXPECT_TRUE(today.summary_text().startsWith("Средний чек: 0.00 ₽\n"));
    // The average divides by issued orders only: 1239567.5 / 2 = 619783.75. The summary keeps
    // kopecks where the card rounds them away.
    EXPECT_TRUE(
        figures(QStringLiteral("Год")).summary_text().startsWith("Средний чек: 619\u00A0783.75 ₽\n"));
}

// Expenses are filtered by their own entry date with the same inclusive first day as orders. For
// the month they are 2000.25 + 234.25 = 2234.50, so the result is 1000 - 2234.50 = -1234.50; a
// loss is shown as it is.
TEST_F(DashboardTest, ExpensesFollowTheirDateAndMayExceedRevenue) {
    order("2026-12-19", "Выдан", 1000);
    cash("2026-12-20", "Расход", 2000.25);
    cash("2026-11-20 18:00:00", "Расход", 234.25);  // 30 days ago: inside "Месяц"
    cash("2026-11-19", "Расход", 99999);            // 31 days ago
    cash("2026-12-20", "Доход", 5000);              // income is not an expense
    const QStringList month = figures().summary_text().split('\n');
    EXPECT_EQ(month.mid(0, 3),
              (QStringList{"Средний чек: 1\u00A0000.00 ₽", "Расходы: 2\u00A0234.50 ₽",
                           "Чистый результат: -1\u00A0234.50 ₽"}));
    const DashboardFigures all = figures(QStringLiteral("Всё время"));
    // The entry 31 days old joins in only here: 2234.50 + 99999 = 102233.50.
    EXPECT_DOUBLE_EQ(all.expenses, 102233.5);
    EXPECT_DOUBLE_EQ(figures(QStringLiteral("Сегодня")).expenses, 2000.25);
}

// A period outside the known five gives no offset, hence no lower bound, and both orders count.
// The match is exact, so even a different letter case makes a known name a typed one, while the
// summary repeats the text unchanged.
TEST_F(DashboardTest, ATypedPeriodMeansAllTimeAndIsShownAsTyped) {
    order("2020-01-01", "Выдан", 100);
    order("2026-12-20");
    EXPECT_EQ(DashboardFigures::period_offset(QStringLiteral("за квартал")), std::nullopt);
    EXPECT_EQ(DashboardFigures::period_offset(QStringLiteral("месяц")), std::nullopt);  // not one of the five
    const DashboardFigures f = figures(QStringLiteral("за квартал"));
    EXPECT_EQ(f.total, 2);
    EXPECT_EQ(f.summary_text().split('\n').at(4), "Период: за квартал");
}

// Each employee's count takes in all orders assigned to them, but the takings only the issued
// ones: the second order of the master with 1500.5 adds to the count and not its 700. The manager
// is listed through an order assigned to her, and the blocked master stays in the list with his
// takings.
TEST_F(DashboardTest, EmployeesOverAllTimeByTakingsWithTheIdleAndTheBlocked) {
    const qint64 anna = make_user(db(), "master", "anna", "Анна").integer(u"id");
    const qint64 boris = make_user(db(), "master", "boris", "Борис").integer(u"id");
    const qint64 vera = make_user(db(), "manager", "vera", "Вера").integer(u"id");
    const qint64 gleb = make_user(db(), "master", "gleb", "Глеб").integer(u"id");
    db().exec("UPDATE users SET active = 0 WHERE id = ?", {gleb});
    order("2020-05-05", "Выдан", 1500.5, boris);  // years ago: counted whatever the period
    order("2026-12-20", "В ремонте", 700, boris);
    order("2026-12-20", "Выдан", 300, vera);
    order("2026-12-20", "Выдан", 2.5, gleb);
    order("2026-12-20", "Новый", 0, anna);
    order("2026-12-20", "Новый", 0, anna);

    const QString text = figures(QStringLiteral("Сегодня")).summary_text();
    const QStringList lines = text.split('\n');
    // Six fixed lines, a blank one, the heading and four employees. Stopping here on a mismatch
    // keeps the slices below from comparing the wrong lines.
    ASSERT_EQ(lines.size(), 12) << text.toStdString();
    // Sorted by takings, largest first, so two orders without takings come last. Halves round to
    // the even number: 1500.5 becomes 1500 and 2.5 becomes 2.
    EXPECT_EQ(lines.mid(6),
              (QStringList{"", "По сотрудникам:", "Борис: 2 заказов, выручка 1\u00A0500 ₽",
                           "Вера: 1 заказов, выручка 300 ₽",
                           "Глеб: 1 заказов, выручка 2 ₽",
                           "Анна: 2 заказов, выручка 0 ₽"}));

    // Ties keep the order in which the users were read; the administrator is never listed.
    db().exec("DELETE FROM repairs");
    // Skips the six fixed lines, the blank one and the heading. With no orders left everyone is at
    // zero, and employees are still listed.
    EXPECT_EQ(
        figures().summary_text().split('\n').mid(8),
        (QStringList{
            "Анна: 0 заказов, выручка 0 ₽", "Борис: 0 заказов, выручка 0 ₽",
            "Вера: 0 заказов, выручка 0 ₽", "Глеб: 0 заказов, выручка 0 ₽"}));
}

// Rows are grouped by category with their count and summed quantity, 1.5 + 2 = 3.5 for the two
// displays. Code point order puts the Latin name before the Cyrillic ones, where sorting by a
// Russian locale could differ.
TEST_F(DashboardTest, StockByCategoryInCodePointOrder) {
    auto item = [&](const QVariant& category, double qty) {
        db().exec("INSERT INTO inventory(name, category, qty, updated_at) VALUES('x', ?, ?, '')", {category, qty});
    };
    item(QStringLiteral("Дисплеи"), 1.5);
    item(QStringLiteral("Дисплеи"), 2);
    // Quantities are printed with six significant digits, so 1234567 comes out as 1.23457e+06,
    // while small fractions such as 0.25 stay exact.
    item(QStringLiteral("Аккумуляторы"), 1234567);
    item(QStringLiteral("Zebra"), 0.25);
    item(QString(""), 12);
    // A NULL category is a group of its own, listed first. It shares its label with the group
    // holding 12, so the same label appears twice and the two are not added up.
    item(QVariant(), 1);
    const QString text = figures().summary_text();
    // Looked up by its heading with the blank line before it; adding 2 then skips those two line
    // breaks. The block is the last of the text, so the rest can be compared as a whole.
    const qsizetype at = text.indexOf("\n\nСклад по категориям:\n");
    ASSERT_GE(at, 0) << text.toStdString();
    EXPECT_EQ(text.mid(at + 2).split('\n'),
              (QStringList{"Склад по категориям:", "Без категории: 1 позиций, остаток 1",
                           "Без категории: 1 позиций, остаток 12", "Zebra: 1 позиций, остаток 0.25",
                           "Аккумуляторы: 1 позиций, остаток 1.23457e+06", "Дисплеи: 2 позиций, остаток 3.5"}));
}

// The order came in years before today's period and its files still count, photo and video
// together in one number.
TEST_F(DashboardTest, FilesAreCountedWhateverThePeriod) {
    const qint64 id = order("2019-01-01");
    for (const char* type : {"photo", "video"})
        db().exec(
            "INSERT INTO repair_media(repair_id, file_path, file_name, media_type, created_at) VALUES(?, 'p', 'n', ?, "
            "'')",
            {id, QString::fromLatin1(type)});
    EXPECT_EQ(figures(QStringLiteral("Сегодня")).summary_text().split('\n').at(3), "Фото и видео в заказах: 2");
}

// Waiting is counted in calendar days from the completion date, whatever the time of day, and only
// for orders still in the ready status. An order qualifies from the fifteenth day.
TEST_F(DashboardTest, ReadyOrdersWaitingMoreThanFourteenDays) {
    // The intake date is the same for all and far outside today's period, so only the completion
    // text and the status decide. Each call also uses up a ticket number, on which the list at the
    // end depends.
    auto ready = [&](const QString& completed_at, const QString& status = QStringLiteral("Готов")) {
        const qint64 id = order("2026-01-01", status);
        db().exec("UPDATE repairs SET completed_at = ? WHERE id = ?", {completed_at, id});
        return id;
    };
    ready("2026-12-07 18:00:00");  // 13 days
    // One second before midnight, yet the difference of dates is still 14, so the order does not
    // count.
    ready("2026-12-06 23:59:59");  // 14 days: not more than 14
    EXPECT_EQ(figures().waiting, 0);
    EXPECT_EQ(figures().waiting_text(), "Готовы и ждут выдачи больше 14 дней: 0");
    EXPECT_TRUE(figures().waiting_oldest.empty());

    const qint64 fifteen = ready("2026-12-05 00:00:00");
    ready("2026-11-01", "Выдан");                                   // collected
    ready("");                                                      // never stamped
    ready("давно");                                                 // unreadable
    const DashboardFigures f = figures(QStringLiteral("Сегодня"));  // whatever the period
    EXPECT_EQ(f.waiting_text(), "Готовы и ждут выдачи больше 14 дней: 1");
    ASSERT_EQ(f.waiting_oldest.size(), 1u);
    EXPECT_EQ(f.waiting_oldest[0].id, fifteen);
    // Only the date is handed out, without the time it was stamped with.
    EXPECT_EQ(f.waiting_oldest[0].ready_on, "2026-12-05");

    // Seven waiting: all counted, the oldest five listed, oldest first.
    for (const char* d :
         {"2026-10-03", "2026-10-01 12:00", "2026-11-20", "2026-10-02", "2026-10-01 08:00", "2026-11-01"})
        ready(QString::fromUtf8(d));
    ready("now");  // no date: never waiting
    const DashboardFigures many = figures();
    // The six added here and the one of 2026-12-05; the total is not cut to the five that are
    // listed.
    EXPECT_EQ(many.waiting, 7);
    QStringList listed;
    for (const WaitingOrder& w : many.waiting_oldest) listed << w.ticket + " " + w.ready_on;
    // Two orders share 2026-10-01, and the time decides between them although it is not shown:
    // ZT-0011 at 08:00 precedes ZT-0008 at 12:00. The orders of 2026-11-20 and 2026-12-05 are the
    // two newest and fall off the list.
    EXPECT_EQ(listed, (QStringList{"ZT-0011 2026-10-01", "ZT-0008 2026-10-01", "ZT-0010 2026-10-02",
                                   "ZT-0007 2026-10-03", "ZT-0012 2026-11-01"}));
}

// The money buckets and the status counts must add up to the same totals as the cards under every
// period, or the charts would contradict the figures beside them. The rows are chosen to strain
// that: dates on both sides of a boundary, a future one, an unreadable one, one with a time zone
// and an unknown status.
TEST_F(DashboardTest, ChartSeriesAddUpToTheCards) {
    order("2026-12-20 09:00:00", "Выдан", 1000.25);
    order("2026-12-20", "Выдан", 500.5);
    order("2026-12-01", "Выдан", 250);
    order("2026-11-20", "Готов", 999);
    order("2026-11-19", "Выдан", 4000);  // 31 days ago
    order("2025-06-15", "Выдан", 8000);
    order("2026-12-25", "Выдан", 125);                // in the future
    order("20.12.2026", "Выдан", 64);                 // unreadable
    // 22:00 at three hours behind UTC is 01:00 of the next day in UTC, which moves the order from
    // November to December.
    order("2026-11-30T22:00:00-03:00", "Выдан", 32);  // date() reads it as 2026-12-01
    order("2026-12-10", "Архив");                     // a status the program does not know
    cash("2026-12-19", "Расход", 300.75);
    cash("2026-12-19 18:00:00", "Расход", 100);
    cash("2026-11-01", "Расход", 50);
    cash("2026-12-19", "Доход", 7777);

    struct Case {
        const char* period;
        bool monthly;
        int buckets;
    };
    // Every day of the period up to today, or every month; future dates and unreadable ones add theirs.
    const Case cases[] = {
        {"Сегодня", false, 2}, {"Неделя", false, 9}, {"Месяц", false, 32}, {"Год", true, 13}, {"Всё время", true, 20}};
    // Bucket counts: the week is 8 days from 2026-12-13 to today plus the future 2026-12-25, so 9;
    // the month 31 + 1 = 32. The days between today and a future date are not filled in. The year
    // spans 13 months from December to December, and all time 19 months from June 2025 plus one
    // bucket without a date.
    for (const Case& c : cases) {
        const DashboardFigures f = figures(QString::fromUtf8(c.period));
        EXPECT_EQ(f.monthly, c.monthly) << c.period;
        EXPECT_EQ(int(f.money.size()), c.buckets) << c.period;
        double revenue = 0, expenses = 0;
        QStringList keys;
        for (const MoneyBucket& b : f.money) revenue += b.revenue, expenses += b.expenses, keys << b.key;
        EXPECT_DOUBLE_EQ(revenue, f.revenue) << c.period;
        EXPECT_DOUBLE_EQ(expenses, f.expenses) << c.period;
        QStringList sorted = keys;
        sorted.sort();
        // Keys must sort as text in the order of time, with the bucket without a date in front;
        // the charts depend on this order.
        EXPECT_EQ(keys, sorted) << c.period;
        qint64 orders = 0;
        QStringList statuses;
        for (const StatusCount& s : f.statuses) orders += s.count, statuses << s.status;
        EXPECT_EQ(orders, f.total) << c.period;
        // The known statuses come first in their fixed order, even those without orders, and
        // unknown ones follow. That is why position 5 can be compared with the ready card.
        EXPECT_EQ(statuses.mid(0, 8), STATUS_VALUES) << c.period;
        EXPECT_EQ(f.statuses[5].count, f.ready) << c.period;
    }

    const DashboardFigures month = figures();
    EXPECT_EQ(month.money.front().key, "2026-11-20");
    EXPECT_EQ(month.money.back().key, "2026-12-25");
    // Index 30 is 30 days after 2026-11-20, thus today: 1000.25 + 500.5 = 1500.75. Index 29 is the
    // day before, where 300.75 + 100 = 400.75 was spent and the income of 7777 is left out.
    const MoneyBucket& today = month.money[30];
    EXPECT_EQ(today.key, "2026-12-20");
    EXPECT_EQ(today.label, "20.12");
    EXPECT_DOUBLE_EQ(today.revenue, 1500.75);
    EXPECT_DOUBLE_EQ(month.money[29].expenses, 400.75);
    EXPECT_EQ(month.statuses.size(), 9u);
    EXPECT_EQ(month.statuses.back().status, "Архив");

    const DashboardFigures all = figures(QStringLiteral("Всё время"));
    // Only all time has this bucket, since an unreadable date passes no period with a lower bound.
    EXPECT_EQ(all.money.front().label, "без даты");
    EXPECT_DOUBLE_EQ(all.money.front().revenue, 64);
    EXPECT_EQ(all.money[1].key, "2025-06");
    EXPECT_EQ(all.money[1].label, "06.2025");
    EXPECT_EQ(all.money.back().key, "2026-12");
    // Together 1907.75. The future order falls into the current month here, so it needs no bucket
    // of its own as it does by days.
    EXPECT_DOUBLE_EQ(all.money.back().revenue, 1000.25 + 500.5 + 250 + 125 + 32);
    EXPECT_DOUBLE_EQ(all.money[all.money.size() - 2].revenue, 4000);  // November, without the order read as December
}

// Surrounding blanks are removed and the path and query are kept. Anything else gives no address
// at all: another scheme, no scheme, or https without a host.
TEST(ProductSite, OnlyAWellFormedHttpsAddressIsOpened) {
    EXPECT_EQ(product_site_address("https://zentaro.example/"), QString("https://zentaro.example/"));
    EXPECT_EQ(product_site_address(" https://zentaro.example/ru?a=1 "), QString("https://zentaro.example/ru?a=1"));
    for (const char* bad : {"", "http://zentaro.example/", "file:///etc/passwd", "javascript:alert(1)", "https://",
                            "zentaro.example", "ftp://zentaro.example/"})
        EXPECT_EQ(product_site_address(QString::fromUtf8(bad)), std::nullopt) << bad;
}

}  // namespace
