/*
 * Drives the technicians' pay page inside the whole CRM window, with a fake prompter that records
 * each message and supplies the answers to questions. A test writes technicians and works straight
 * into the database, then shows the page, which reads them at that moment, and works it through
 * its fields, buttons and table selection. Results are compared in the tables, the recorded
 * messages and the stored rows. The expected dates rest on a clock standing at 2026-12-20.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "app/crm_window.h"
#include "money/cash_page.h"
#include "money/masters_page.h"
#include "support/ui_harness.h"

namespace {

// Reads the display text of the rows the model has loaded so far, so a list that grows on demand
// gives only the part already fetched.
QStringList column(QTableView* t, int c) {
    QStringList out;
    for (int r = 0; r < t->model()->rowCount(); ++r) out << t->model()->index(r, c).data().toString();
    return out;
}

QStringList headings(QTableView* t) {
    QStringList out;
    for (int c = 0; c < t->model()->columnCount(); ++c) out << t->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

qint64 add_master(DB& db, const QString& login, const QString& name, double percent) {
    const qint64 id = make_user(db, "master", login, name).integer(u"id");
    db.exec("UPDATE users SET master_percent = ? WHERE id = ?", {percent, id});
    return id;
}

// One order received on `received` with one service line crediting `master`.
void add_work(DB& db, qint64 master, const QString& received, double price, double pay) {
    // Tickets are numbered from the count of orders, so the first is ZT-0001 and tests can expect
    // it. This holds only while no order is deleted between calls.
    const qint64 n = db.scalar("SELECT COUNT(*) FROM repairs").toLongLong() + 1;
    const qint64 c =
        db.exec("INSERT INTO customers(full_name, phone, created_at) VALUES('К', '1', 'x')").last_insert_id;
    const qint64 r = db.exec(
                           "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, "
                           "created_at, updated_at) VALUES(?, ?, 'Ноутбук', 'x', 'Новый', ?, 'x', 'x')",
                           {QStringLiteral("ZT-%1").arg(n, 4, 10, QLatin1Char('0')), c, received})
                         .last_insert_id;
    // Only the service line names the technician, not the order. Pay is given outright and not
    // worked out from the percentage, so the two need not agree.
    db.exec(
        "INSERT INTO repair_items(repair_id, item_type, name, qty, unit_price, created_at, master_id, master_pay) "
        "VALUES(?, 'service', 'Чистка', 1, ?, 'x', ?, ?)",
        {r, price, master, pay});
}

}  // namespace

TEST(MastersPageUi, ThePeriodIsThisMonthAndEveryRefreshReturnsToTheFirstTechnician) {
    UiHarness h;
    const qint64 a = add_master(h.db(), "a", "Алексеев", 30);
    const qint64 b = add_master(h.db(), "b", "Борисов", 20);
    add_work(h.db(), a, "2026-12-05", 1000, 300);
    add_work(h.db(), b, "2026-12-06", 2000, 400);
    add_work(h.db(), b, "2026-11-06", 500, 100);
    h.crm().show_page("masters");  // a page is read when it is shown
    MastersPage& page = *h.crm().masters();
    EXPECT_EQ(page.start_field()->text(), "2026-12-01");
    EXPECT_EQ(page.end_field()->text(), "2026-12-20");
    EXPECT_EQ(page.start_field()->placeholderText(), "YYYY-MM-DD");
    EXPECT_EQ(page.percent_field()->placeholderText(), "%");
    EXPECT_EQ(page.amount_field()->placeholderText(), "Сумма выплаты");
    EXPECT_EQ(headings(page.summary_table()),
              (QStringList{"Мастер", "Процент", "Работ", "Сумма работ", "Начислено", "Выплачено", "Остаток"}));
    EXPECT_EQ(headings(page.details_table()), (QStringList{"Дата", "Заказ", "Работа", "Кол-во", "Клиенту", "Мастеру"}));
    EXPECT_EQ(headings(page.payouts_table()), (QStringList{"Дата", "Мастер", "Сумма", "Комментарий"}));

    find_button(&page, "Показать")->click();
    EXPECT_EQ(column(page.summary_table(), 0), (QStringList{"Алексеев", "Борисов"}));
    EXPECT_EQ(page.selected_master_id(), a);
    EXPECT_EQ(page.percent_field()->text(), "30");
    EXPECT_EQ(column(page.details_table(), 1), QStringList{"ZT-0001"});

    page.summary_table()->selectRow(1);
    EXPECT_EQ(page.percent_field()->text(), "20");
    EXPECT_EQ(column(page.details_table(), 5), QStringList{"400.00"});
    page.percent_field()->setText("12,5");
    find_button(&page, "Сохранить %")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Info), QStringList{"Процент мастера сохранён: 12.5%."});
    EXPECT_EQ(h.db().scalar("SELECT master_percent FROM users WHERE id = ?", {b}).toDouble(), 12.5);
    EXPECT_EQ(column(page.summary_table(), 1), (QStringList{"30%", "12.5%"}));
    EXPECT_EQ(page.selected_master_id(), a) << "the first technician is selected again";
    EXPECT_EQ(page.percent_field()->text(), "30");

    h.prompter.clear();
    // After the save the first technician is selected again, so this value is meant for Алексеев,
    // whose 30 must survive. 100,01 lies just above the upper limit.
    page.percent_field()->setText("100,01");
    find_button(&page, "Сохранить %")->click();
    EXPECT_EQ(h.prompter.texts(), QStringList{"Процент должен быть от 0 до 100."});
    EXPECT_EQ(h.db().scalar("SELECT master_percent FROM users WHERE id = ?", {a}).toDouble(), 30.0);
}

TEST(MastersPageUi, AnUnreadablePeriodWarnsAndLeavesTheTables) {
    UiHarness h;
    const qint64 a = add_master(h.db(), "a", "Алексеев", 30);
    add_work(h.db(), a, "2026-12-05", 1000, 300);
    h.crm().show_page("masters");  // a page is read when it is shown
    MastersPage& page = *h.crm().masters();
    page.refresh_masters_pay();
    ASSERT_EQ(column(page.details_table(), 1), QStringList{"ZT-0001"});

    // The form YYYY-MM-DD is right but the day does not exist, so a check of the pattern alone
    // would let it pass.
    page.end_field()->setText("2026-02-30");
    find_button(&page, "Показать")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList{"Период укажите в формате YYYY-MM-DD."});
    EXPECT_EQ(column(page.summary_table(), 4), QStringList{"300.00"});
    EXPECT_EQ(column(page.details_table(), 1), QStringList{"ZT-0001"});

    // Choosing a technician while the period is unreadable warns again and shows no works.
    h.prompter.clear();
    // Row 0 is selected already, and Qt reports no change when it is selected again; clearing
    // first makes the choice count. The single warning expected shows that clearing by itself
    // raises none.
    page.summary_table()->clearSelection();
    page.summary_table()->selectRow(0);
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList{"Период укажите в формате YYYY-MM-DD."});
    EXPECT_EQ(page.details_table()->model()->rowCount(), 0);

    // Empty ends: the whole history.
    page.start_field()->clear();
    page.end_field()->clear();
    find_button(&page, "Показать")->click();
    EXPECT_EQ(column(page.summary_table(), 2), QStringList{"1"});
}

TEST(MastersPageUi, APayoutAboveTheBalanceIsAskedAndBookedWithItsCashExpense) {
    UiHarness h;
    // A technician who may manage pay, signed in: his own sidebar balance follows the payout.
    const qint64 me = add_master(h.db(), "me", "Иванов", 30);
    set_custom_permissions(h.db(), me, {"employees.view", "employees.edit", "cash.view"});
    // Pay of 1000 on 3000 is not 30 percent, which would be 900; the balance of 1000.00 shows that
    // the stored pay counts, not the percentage.
    add_work(h.db(), me, "2026-12-05", 3000, 1000);
    h.sign_in(*h.db().one("SELECT * FROM users WHERE id = ?", {me}));
    h.crm().show_page("masters");  // a page is read when it is shown
    MastersPage& page = *h.crm().masters();
    EXPECT_EQ(h.crm().sidebar_stats_text(),
              "Открытых заказов: 0\nЗарплата на балансе: 1000.00 ₽");

    find_button(&page, "Записать выплату")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList{"Сумма выплаты должна быть больше нуля."});

    h.prompter.clear();
    page.amount_field()->setText("1500");
    // The answer has to be queued before the click, since the question is put while the click is
    // being handled. Declining must leave both tables empty and the typed amount in place.
    h.prompter.answers = {false};
    find_button(&page, "Записать выплату")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Ask),
              QStringList{"Выплата 1500.00 больше текущего остатка 1000.00. Всё равно записать?"});
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM master_payouts").toLongLong(), 0);
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM cash").toLongLong(), 0);
    EXPECT_EQ(page.amount_field()->text(), "1500");

    h.prompter.clear();
    h.prompter.answers = {true};
    find_button(&page, "Записать выплату")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Info),
              QStringList{"Выплата записана и добавлена в кассу как расход."});
    EXPECT_EQ(page.amount_field()->text(), "");
    EXPECT_EQ(column(page.summary_table(), 6), QStringList{"-500.00"});
    EXPECT_EQ(column(page.payouts_table(), 3), QStringList{"Выплата мастеру Иванов"});
    // The cash page and the sidebar learn of the payout from the notifier; the cash page is read
    // when it is shown.
    h.crm().show_page("cash");
    EXPECT_EQ(column(h.crm().cash()->table(), 3), QStringList{"Выплата мастеру Иванов"});
    EXPECT_EQ(h.crm().cash()->totals_label()->text(), "Доход: 0.00   Расход: 1500.00   Остаток: -1500.00");
    EXPECT_EQ(h.crm().sidebar_stats_text(),
              "Открытых заказов: 0\nЗарплата на балансе: -500.00 ₽");
    // The label puts a no-break space before the currency sign, while sidebar_stats_text() gives a
    // plain one, so the two need different expected texts.
    EXPECT_EQ(
        h.crm().findChild<QLabel*>("userStats")->text(),
        QStringLiteral("Открытых заказов: 0\nЗарплата на балансе: -500.00\u00A0₽"));

    // Recorded today, so a past period shows neither the payout nor its sum.
    page.start_field()->setText("2026-12-01");
    // The payout carries the clock's today, 2026-12-20, so an end one day earlier leaves it out of
    // both tables.
    page.end_field()->setText("2026-12-19");
    find_button(&page, "Показать")->click();
    EXPECT_EQ(column(page.summary_table(), 5), QStringList{"0.00"});
    EXPECT_EQ(page.payouts_table()->model()->rowCount(), 0);
}

TEST(MastersPageUi, AFailedPayoutWritesNeitherRowAndSaysSo) {
    UiHarness h;
    add_master(h.db(), "a", "Алексеев", 30);
    h.crm().show_page("masters");  // a page is read when it is shown
    MastersPage& page = *h.crm().masters();
    page.refresh_masters_pay();
    // The payout and its cash row stand or fall together: when the cash insert aborts, no payout
    // row may remain, or money would be recorded as paid with no expense.
    h.db().exec_script(
        "CREATE TEMP TRIGGER no_cash BEFORE INSERT ON cash BEGIN SELECT RAISE(ABORT, 'касса недоступна'); END");
    page.amount_field()->setText("10");
    // No works means a balance of 0, so 10 is above it and the question has to be answered before
    // the insert is tried.
    h.prompter.answers = {true};
    find_button(&page, "Записать выплату")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Error), QStringList{"Выплата не записана:\nкасса недоступна"});
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM master_payouts").toLongLong(), 0);
    EXPECT_EQ(page.amount_field()->text(), "10");
}

// Years of works are shown a part at a time: the first whole days at once, the older ones when
// the table asks for more at its end, until every work of the period is in it, newest first.
TEST(MastersPageUi, ALongListOfWorksAndPayoutsGrowsAsTheTableReachesItsEnd) {
    UiHarness h;
    const qint64 a = add_master(h.db(), "a", "Алексеев", 30);
    {
        // One transaction covers 1600 inserts, three for each of 450 works and one for each of 250
        // payouts, since SQLite would otherwise commit each on its own, which is slow. It must be
        // committed before the page reads.
        Transaction tx(h.db());
        for (const char* day : {"2026-12-03", "2026-12-02", "2026-12-01"})
            for (int i = 0; i < 150; ++i) add_work(h.db(), a, QString::fromLatin1(day), 100, 30);
        // The payouts share one date, so their order rests on the newest coming first within a
        // day; the running number in the comment makes it visible, 249 at the top and 0 at the
        // end.
        for (int i = 0; i < 250; ++i)
            h.db().exec(
                "INSERT INTO master_payouts(master_id, amount, payout_date, comment, created_by, created_at) "
                "VALUES(?, 1, '2026-12-10', ?, 1, 'x')",
                {a, QString::number(i)});
        tx.commit();
    }
    h.crm().show_page("masters");
    MastersPage& page = *h.crm().masters();
    QAbstractItemModel* works = page.details_table()->model();
    QAbstractItemModel* payouts = page.payouts_table()->model();
    EXPECT_EQ(works->rowCount(), 300);  // the first two days: 150 works are fewer than one part
    // Payouts are cut by count, 200 and then 50, while works come in whole days: 150 and 150
    // first, then the last 150.
    EXPECT_EQ(payouts->rowCount(), 200);
    EXPECT_EQ(payouts->index(0, 3).data().toString(), "249");
    // The empty index stands for the root of the table. A view makes these two calls itself when
    // scrolled to its end; here they are made by hand.
    ASSERT_TRUE(works->canFetchMore({}));
    works->fetchMore({});
    payouts->fetchMore({});
    EXPECT_EQ(works->rowCount(), 450);
    EXPECT_EQ(payouts->rowCount(), 250);
    EXPECT_FALSE(works->canFetchMore({}));
    EXPECT_FALSE(payouts->canFetchMore({}));
    EXPECT_EQ(works->index(0, 0).data().toString(), "2026-12-03");
    EXPECT_EQ(works->index(449, 0).data().toString(), "2026-12-01");
    EXPECT_EQ(payouts->index(249, 3).data().toString(), "0");
}
