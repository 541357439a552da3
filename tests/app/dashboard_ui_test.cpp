/*
 * Exercises the dashboard inside a whole main window by working its controls and reading back its
 * labels, charts and prompts. Orders go straight into the database by SQL, so the page shows them
 * after its refresh button, a period choice or a new sign-in. The expected figures take 2026-12-20
 * as the current day: the periods, the 14-day wait and the chart ranges are counted from it.
 * Rights are tested by signing in a user with a single custom permission, while a fake prompter
 * collects the warnings and a fake desktop the opened addresses.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QAbstractAxis>
#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QFontMetrics>
#include <algorithm>

#include "app/crm_window.h"
#include "app/dashboard_charts_widget.h"
#include "app/dashboard_page.h"
#include "common/vocab.h"
#include "orders/order_list_model.h"
#include "orders/order_list_page.h"
#include "support/ui_harness.h"

namespace {

// Stores an order together with a customer of its own. completed_at is left out, so a test that
// needs a completion day sets it afterwards by UPDATE.
void add_order(DB& db, const QString& received_at, const QString& status, double final_cost) {
    const qint64 customer =
        db.exec("INSERT INTO customers(full_name, phone, created_at) VALUES('К', '1', '')").last_insert_id;
    // The ticket number comes from the customer's id, which keeps it unique. In a fresh database
    // customers and orders are added in step, so the third order has id 3 and ticket ZT-3; later
    // tests rely on this match.
    db.exec(
        "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, final_cost, received_at, created_at, "
        "updated_at) VALUES(?, ?, 'Ноутбук', 'x', ?, ?, ?, '', '')",
        {QStringLiteral("ZT-%1").arg(customer), customer, status, final_cost, received_at});
}

// Uses value() rather than an index, so a summary with too few lines gives an empty string and a
// failed comparison instead of a crash.
QString line(DashboardPage& page, int i) { return page.summary_label()->text().split('\n').value(i); }

TEST(DashboardUi, StartsAtMonthAndRefreshesOnlyWhenAskedTo) {
    UiHarness h;
    EXPECT_EQ(h.crm().current_page(), "analytics");
    DashboardPage& page = *h.crm().dashboard();
    QStringList items;
    for (int i = 0; i < page.period_box()->count(); ++i) items << page.period_box()->itemText(i);
    EXPECT_EQ(items, (QStringList{"Сегодня", "Неделя", "Месяц", "Год", "Всё время"}));
    EXPECT_EQ(page.period_box()->currentText(), "Месяц");
    EXPECT_EQ(page.card_caption(4)->text(), "Выручка");
    EXPECT_EQ(page.card_value(4)->text(), "0 ₽");
    EXPECT_EQ(line(page, 4), "Период: Месяц");

    // One order falls in the current month and one far outside it, so the order count tells which
    // period was applied: 1 for the month, 2 for all time.
    add_order(h.db(), "2026-12-20", "Выдан", 1500);
    add_order(h.db(), "2020-01-01", "Выдан", 1000);
    h.crm().refresh_all();  // other pages' refreshes leave the dashboard alone
    h.crm().show_page("repairs");
    h.crm().show_page("analytics");
    EXPECT_EQ(page.card_value(0)->text(), "0");

    find_button(&page, "Обновить Dashboard")->click();
    EXPECT_EQ(page.card_value(0)->text(), "1");
    // The thousands are split by a no-break space, while an ordinary space stands before the
    // currency sign; the comparison is exact about both.
    EXPECT_EQ(page.card_value(4)->text(), "1\u00A0500 ₽");

    // Choosing a period refreshes at once.
    page.period_box()->setCurrentIndex(4);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it by hand after moving the index.
    emit page.period_box()->activated(4);
    EXPECT_EQ(page.card_value(0)->text(), "2");
    EXPECT_EQ(line(page, 4), "Период: Всё время");

    // A typed text counts as all time and is shown as typed; Enter refreshes.
    page.period_box()->setCurrentIndex(0);
    // Goes back to the narrowest period first. Its count is 1, so the 2 expected after typing
    // proves that Enter really refreshed and took all time.
    emit page.period_box()->activated(0);
    EXPECT_EQ(line(page, 4), "Период: Сегодня");
    EXPECT_EQ(page.card_value(0)->text(), "1");
    QLineEdit* edit = page.period_box()->lineEdit();
    // Selects the old text so that the typed characters replace it instead of being added to it.
    edit->selectAll();
    type_text(edit, "Полгода");
    press_key(edit, Qt::Key_Return);
    EXPECT_EQ(page.period_box()->currentText(), "Полгода");
    // An editable combo box by default adds a typed text to its items on Enter; the list must stay
    // at the five periods.
    EXPECT_EQ(page.period_box()->count(), 5);
    EXPECT_EQ(page.card_value(0)->text(), "2");
    EXPECT_EQ(line(page, 4), "Период: Полгода");
    EXPECT_TRUE(h.prompter.messages.empty());
}

TEST(DashboardUi, AFailedRefreshIsSilentAndKeepsTheFigures) {
    UiHarness h;
    DashboardPage& page = *h.crm().dashboard();
    add_order(h.db(), "2026-12-20", "Новый", 0);
    find_button(&page, "Обновить Dashboard")->click();
    const QString before = page.summary_label()->text();
    // With the orders gone, a refresh that got as far as the count would show 0. The old 1
    // therefore proves that nothing was half updated once the missing table makes the refresh
    // fail.
    h.db().exec("DELETE FROM repairs");
    h.db().exec_script("DROP TABLE repair_media");
    find_button(&page, "Обновить Dashboard")->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(page.card_value(0)->text(), "1");
    EXPECT_EQ(page.summary_label()->text(), before);
}

TEST(DashboardUi, ButtonsAskForTheirRights) {
    UiHarness h;
    const UserRecord clerk = make_user(h.db(), "manager", "clerk");
    // The custom list names one right that has nothing to do with orders, so both viewing and
    // creating them are refused.
    set_custom_permissions(h.db(), clerk.integer(u"id"), {"customers.view"});
    h.sign_in(clerk);
    // The page is asked for after sign_in, here and below, so that no reference taken before a
    // change of user is used after it.
    DashboardPage& page = *h.crm().dashboard();
    find_button(&page, "Открыть заказы")->click();
    find_button(&page, "+ Новый заказ")->click();
    // The whole list is compared: one warning for each click, in click order, and no others.
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning),
              (QStringList{"Нет права просматривать ремонты.", "Нет права создавать ремонты."}));
    EXPECT_EQ(h.crm().current_page(), "analytics");

    h.sign_in(admin_user(h.db()));
    // Drops the clerk's two warnings, so the empty check further down speaks for the
    // administrator's clicks alone.
    h.prompter.clear();
    DashboardPage& admin_page = *h.crm().dashboard();
    find_button(&admin_page, "Открыть заказы")->click();
    EXPECT_EQ(h.crm().current_page(), "repairs");
    find_button(&admin_page, "+ Новый заказ")->click();
    EXPECT_EQ(h.crm().current_page(), "repair_editor");
    find_button(&admin_page, "Официальный сайт Zentaro CRM")->click();
    EXPECT_EQ(h.desktop.opened_urls, QStringList{h.crm().ctx().settings.product_site_url});
    EXPECT_TRUE(h.prompter.messages.empty());

    // A site address that is not https is never handed to the desktop.
    h.crm().ctx().settings.product_site_url = "http://zentaro.example/";
    // The address was changed after the page was built, so the click has to read the setting at
    // that moment. The count of opened addresses stays at the one from the first click.
    find_button(&admin_page, "Официальный сайт Zentaro CRM")->click();
    EXPECT_EQ(h.desktop.opened_urls.size(), 1);
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning).size(), 1);
}

TEST(DashboardUi, AWaitingOrderOpensInTheEditor) {
    UiHarness h;
    add_order(h.db(), "2026-11-01", "Готов", 0);
    // The wait is counted from completion, not from receipt: 2026-11-20 is 30 days before
    // 2026-12-20, well over the 14 allowed.
    h.db().exec("UPDATE repairs SET completed_at = '2026-11-20 12:00:00'");
    const qint64 id = h.db().scalar("SELECT id FROM repairs").toLongLong();
    DashboardPage& page = *h.crm().dashboard();
    EXPECT_TRUE(page.waiting_buttons().empty());  // built before the order existed
    find_button(&page, "Обновить Dashboard")->click();
    EXPECT_EQ(page.waiting_label()->text(), "Готовы и ждут выдачи больше 14 дней: 1");
    ASSERT_EQ(page.waiting_buttons().size(), 1u);
    // This pointer is used only until the next refresh, which replaces the buttons; afterwards the
    // button is taken from the page again.
    QPushButton* ticket = page.waiting_buttons()[0];
    // The repair's id can stand in for the customer's id in the ticket because both are the first
    // rows of their tables.
    EXPECT_EQ(ticket->text(), QStringLiteral("ZT-%1 (2026-11-20)").arg(id));
    find_button(&page, "Обновить Dashboard")->click();  // a refresh replaces the buttons, never adds
    ASSERT_EQ(page.waiting_buttons().size(), 1u);
    page.waiting_buttons()[0]->click();
    EXPECT_EQ(h.crm().current_page(), "repair_editor");
    EXPECT_EQ(h.crm().current_repair_id(), id);
    EXPECT_TRUE(h.prompter.messages.empty());

    // Without the right to view orders the ticket is shown but does not open.
    const UserRecord clerk = make_user(h.db(), "manager", "clerk");
    set_custom_permissions(h.db(), clerk.integer(u"id"), {"customers.view"});
    h.sign_in(clerk);
    // The ticket is there without a click on refresh: the dashboard met after signing in already
    // holds the current figures.
    ASSERT_EQ(h.crm().dashboard()->waiting_buttons().size(), 1u);
    h.crm().dashboard()->waiting_buttons()[0]->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList{"Нет права просматривать ремонты."});
    EXPECT_EQ(h.crm().current_page(), "analytics");
}

TEST(DashboardUi, ShowAllListsEveryOrderWaitingTooLongWhateverTheListShowedBefore) {
    UiHarness h;
    // Eight ready orders completed 15 days back or earlier wait too long; one of 14 days, one
    // without a completion day and one handed over do not.
    for (int i = 0; i < 8; ++i) add_order(h.db(), "2026-10-01", "Готов", 100);
    // Each order gets its own day from its id: id 1 becomes 2026-12-04, 16 days before the current
    // day, and id 8 becomes 2026-11-27, 23 days before it.
    h.db().exec("UPDATE repairs SET completed_at = date('2026-12-05', '-' || id || ' days')");
    add_order(h.db(), "2026-10-01", "Готов", 100);
    // Only the ninth order still has no completion day here, so it alone gets 2026-12-06, exactly
    // 14 days back and so not more than 14. The tenth must be added after this statement, or it
    // would be dated too.
    h.db().exec("UPDATE repairs SET completed_at = '2026-12-06 18:00:00' WHERE completed_at IS NULL");
    add_order(h.db(), "2026-10-01", "Готов", 100);
    add_order(h.db(), "2026-10-01", "Выдан", 100);
    // The date is old enough to count as waiting, so the status alone must keep this order out.
    h.db().exec("UPDATE repairs SET completed_at = '2026-01-01' WHERE status = 'Выдан'");
    // The expected tickets in the order the list shows them, highest id first: ZT-8 down to ZT-1.
    const QStringList waiting =
        h.db()
            .scalar(
                "SELECT group_concat(ticket_no, ',') FROM (SELECT ticket_no FROM repairs WHERE id <= 8 "
                "ORDER BY id DESC)")
            .toString()
            .split(',');

    DashboardPage& page = *h.crm().dashboard();
    find_button(&page, "Обновить Dashboard")->click();
    EXPECT_EQ(page.waiting_label()->text(), "Готовы и ждут выдачи больше 14 дней: 8");
    // The page offers at most five of the eight as buttons, while its label gives the full number;
    // the rest are reached through the button that shows all.
    EXPECT_EQ(page.waiting_buttons().size(), 5u);
    ASSERT_TRUE(page.show_all_button());
    EXPECT_TRUE(page.show_all_button()->isVisibleTo(&page));

    // The list held a search and filters of its own: they give way.
    OrderListPage& list = *h.crm().order_list();
    h.crm().show_page("repairs");
    // This search and the status below match none of the orders, so if either survived the click
    // the list would come out empty.
    list.search_field()->setText("ZT-0009");
    list.status_filter()->setCurrentIndex(list.status_filter()->findText("Новый"));
    list.refresh_repairs();
    h.crm().show_page("analytics");
    page.show_all_button()->click();
    EXPECT_EQ(h.crm().current_page(), "repairs");
    EXPECT_EQ(list.search_field()->text(), "");
    EXPECT_EQ(list.employee_filter()->currentText(), "Все сотрудники");
    EXPECT_EQ(list.status_filter()->currentText(), "Готов и ждёт выдачи больше 14 дней");
    QStringList listed;
    for (int r = 0; r < list.model()->rowCount(); ++r) listed << list.model()->index(r, 0).data().toString();
    EXPECT_EQ(listed, waiting);
    // A search narrows them further.
    list.search_field()->setText(waiting[2]);
    // The third waiting ticket is ZT-6, and no other ticket of the eleven contains that text, so
    // one row must remain.
    list.refresh_repairs();
    EXPECT_EQ(list.model()->rowCount(), 1);
    EXPECT_TRUE(h.prompter.messages.empty());

    // Without the right to view orders: the warning, and the dashboard stays.
    const UserRecord clerk = make_user(h.db(), "manager", "clerk");
    set_custom_permissions(h.db(), clerk.integer(u"id"), {"customers.view"});
    h.sign_in(clerk);
    h.crm().dashboard()->show_all_button()->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList{"Нет права просматривать ремонты."});
    EXPECT_EQ(h.crm().current_page(), "analytics");
}

TEST(DashboardUi, ChartsShowThePeriodsFigures) {
    UiHarness h;
    add_order(h.db(), "2026-12-20", "Выдан", 1500);
    add_order(h.db(), "2026-12-18", "Выдан", 250.5);
    add_order(h.db(), "2026-12-18", "Готов", 100);
    // Lies outside the week but inside all time; it makes the monthly chart begin in January 2025.
    add_order(h.db(), "2025-01-10", "Выдан", 9000);
    h.db().exec(
        "INSERT INTO cash(entry_date, kind, category, amount, created_at) VALUES('2026-12-18', 'Расход', 'x', 300, "
        "'')");
    DashboardPage& page = *h.crm().dashboard();
    page.period_box()->setCurrentIndex(1);  // "Неделя"
    emit page.period_box()->activated(1);
    DashboardChartsWidget* charts = page.charts();
    EXPECT_EQ(charts->money_chart()->title(), "Выручка и расходы по дням, ₽");
    EXPECT_EQ(charts->money_labels(),
              (QStringList{"13.12", "14.12", "15.12", "16.12", "17.12", "18.12", "19.12", "20.12"}));
    QList<qreal> revenue, expenses;
    // Both sets are read with one index, so they must hold the same number of days.
    for (int i = 0; i < charts->revenue_set()->count(); ++i)
        revenue << charts->revenue_set()->at(i), expenses << charts->expense_set()->at(i);
    // The eight values match the labels from 13.12 to 20.12, both ends included. The ready order
    // of 100 is not revenue: 18.12 shows 250.5, not 350.5.
    EXPECT_EQ(revenue, (QList<qreal>{0, 0, 0, 0, 0, 250.5, 0, 1500}));
    EXPECT_EQ(expenses, (QList<qreal>{0, 0, 0, 0, 0, 300, 0, 0}));
    EXPECT_EQ(page.card_value(4)->text(), "1\u00A0750 ₽");  // 1750.5, half to even

    // Statuses top to bottom in the program's order; a horizontal chart lists them bottom up.
    QStringList statuses = charts->status_labels();
    std::reverse(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, STATUS_VALUES);
    QList<qreal> counts;
    // Read from the last value to the first for the same reason as the labels: index 0 is the
    // lowest bar.
    for (int i = charts->status_set()->count() - 1; i >= 0; --i) counts << charts->status_set()->at(i);
    EXPECT_EQ(counts, (QList<qreal>{0, 0, 0, 0, 0, 1, 2, 0}));
    EXPECT_EQ(page.card_value(0)->text(), "3");

    page.period_box()->setCurrentIndex(4);  // "Всё время": per month
    emit page.period_box()->activated(4);
    EXPECT_EQ(charts->money_chart()->title(), "Выручка и расходы по месяцам, ₽");
    EXPECT_EQ(charts->money_labels().size(), 24);  // 01.2025 … 12.2026
    // With 24 months every second one is named, which gives 12 names; the bars of the unnamed
    // months are still there.
    EXPECT_EQ(charts->money_axis_labels(),
              (QStringList{"01.2025", "03.2025", "05.2025", "07.2025", "09.2025", "11.2025", "01.2026", "03.2026",
                           "05.2026", "07.2026", "09.2026", "11.2026"}));
    EXPECT_EQ(charts->money_labels().front(), "01.2025");
    EXPECT_EQ(charts->revenue_set()->at(0), 9000);
    // Index 23 is 12.2026, the sum of 1500 and 250.5.
    EXPECT_EQ(charts->revenue_set()->at(23), 1750.5);
}

TEST(DashboardUi, MonthNamesUnderTheMoneyChartStandFarEnoughApartToBeReadWhole) {
    UiHarness h;
    // One order a month from 2024-01 to 2026-12. For m = 13 the year is 2024 + 1 and the month 13
    // % 12 + 1 = 2, padded to 02, so the date is 2025-02-15.
    for (int m = 0; m < 36; ++m)
        add_order(h.db(), QStringLiteral("%1-%2-15").arg(2024 + m / 12).arg(m % 12 + 1, 2, 10, QLatin1Char('0')),
                  "Выдан", 1000);
    DashboardPage& page = *h.crm().dashboard();
    page.period_box()->setCurrentIndex(4);  // "Всё время": 36 months
    emit page.period_box()->activated(4);
    DashboardChartsWidget* charts = page.charts();
    ASSERT_EQ(charts->money_labels().size(), 36);
    // The window must be on screen and its events processed, or the chart would have no real plot
    // width to measure.
    h.crm().show();
    int named_at_smallest = 0;
    for (const QSize size : {QSize(1220, 720), QSize(1540, 900)}) {
        h.crm().resize(size);
        QApplication::processEvents();
        const QStringList named = charts->money_axis_labels();
        // Stops the test here if fewer than two names exist, because the second one is read next
        // to find the step.
        ASSERT_GE(named.size(), 2) << size.width();
        // Names every `step` months, from the first; each has the width of `step` bars.
        const int step = int(charts->money_labels().indexOf(named[1]));
        // Rounds up, since the first month is always named: a step of 5 gives (36 + 4) / 5 = 8
        // names, at months 0, 5 and so on to 35.
        EXPECT_EQ(named.size(), (36 + step - 1) / step) << size.width();
        const QFontMetrics metrics(charts->money_chart()->axes(Qt::Horizontal).at(0)->labelsFont());
        const qreal per_name = charts->money_chart()->plotArea().width() * step / 36;
        // The sample has the shape of a real name such as 01.2025, so its width stands for all of
        // them.
        EXPECT_GT(per_name, metrics.horizontalAdvance(QStringLiteral("00.0000"))) << size.width();
        if (size.width() == 1220)
            named_at_smallest = int(named.size());
        else
            EXPECT_GE(named.size(), named_at_smallest);
    }
}

}  // namespace
