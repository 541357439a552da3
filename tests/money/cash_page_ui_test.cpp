/*
 * Drives the cash page through the main window as a user would: fields are filled, buttons
 * clicked, and the table, labels and database read afterwards. UiHarness supplies the window, the
 * database and a prompter that records messages and gives prepared answers. The page shows the
 * state of its last read, so rows written by SQL appear after the page is opened or the refresh
 * button is clicked. Permissions decide whether the page exists and which buttons it has.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "app/crm_window.h"
#include "money/cash_page.h"
#include "support/ui_harness.h"

namespace {

// Reads one column from top to bottom as display text, so the tests compare what the user sees and
// not the stored values.
QStringList column(QTableView* t, int c) {
    QStringList out;
    for (int r = 0; r < t->model()->rowCount(); ++r) out << t->model()->index(r, c).data().toString();
    return out;
}

TEST(CashPageUi, AddingARowClearsTheFieldsKeepsTheKindAndRefreshes) {
    UiHarness h;
    h.crm().show_page("cash");  // a page is read when it is shown
    CashPage& page = *h.crm().cash();
    EXPECT_EQ(page.kind_box()->currentText(), "Доход");
    EXPECT_EQ(page.amount_field()->placeholderText(), "Сумма");
    EXPECT_EQ(page.comment_field()->placeholderText(), "Комментарий");
    // An empty journal still shows all three sums as 0.00 and not an empty label.
    EXPECT_EQ(page.totals_label()->text(), "Доход: 0.00   Расход: 0.00   Остаток: 0.00");
    QStringList headings;
    for (int c = 0; c < 4; ++c) headings << page.table()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, (QStringList{"Дата", "Тип", "Сумма", "Комментарий"}));

    // The kind is changed from its initial "Доход", so the check after the click can tell a kept
    // choice from a reset one.
    page.kind_box()->setCurrentText("Расход");
    page.amount_field()->setText("12,5");
    page.comment_field()->setText("  Курьер  ");
    find_button(&page, "Добавить")->click();
    // A successful addition shows no message. The new row and the cleared fields are the only
    // reply.
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(page.amount_field()->text(), "");
    EXPECT_EQ(page.comment_field()->text(), "");
    EXPECT_EQ(page.kind_box()->currentText(), "Расход");
    EXPECT_EQ(column(page.table(), 2), QStringList{"12.5"});
    EXPECT_EQ(column(page.table(), 3), QStringList{"Курьер"});
    // The table shows the stored amount in its short form, 12.5, while the totals always have two
    // decimals, 12.50. With no income the rest goes below zero.
    EXPECT_EQ(page.totals_label()->text(), "Доход: 0.00   Расход: 12.50   Остаток: -12.50");

    // An empty amount records 0 in the chosen kind.
    page.kind_box()->setCurrentText("Доход");
    // Both text fields are still empty from the addition above, so this click sends an empty
    // amount.
    find_button(&page, "Добавить")->click();
    EXPECT_EQ(column(page.table(), 1), (QStringList{"Доход", "Расход"}));
    // The new row comes first, so the 0.0 stands above the older 12.5.
    EXPECT_EQ(column(page.table(), 2), (QStringList{"0.0", "12.5"}));
    EXPECT_EQ(column(page.table(), 0), (QStringList{"2026-12-20", "2026-12-20"}));
}

TEST(CashPageUi, PastTheListedRowsTheTotalsCoverAllAndTheListSaysSo) {
    UiHarness h;
    // Inserted first, this row gets id 1 and is the one the limit of 500 pushes off the list.
    h.db().exec(
        "INSERT INTO cash(entry_date, kind, category, amount, created_at) "
        "VALUES('2026-01-01', 'Расход', 'Прочее', 300, '')");
    // The recursive query counts from 1 to 500 and inserts a row for each number, 500 rows of 2,
    // which gives an income of 1000.
    h.db().exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO cash(entry_date, kind, category, amount, created_at) "
        "SELECT '2026-01-02', 'Доход', 'Прочее', 2, '' FROM n");
    h.crm().show_page("cash");
    CashPage& page = *h.crm().cash();
    EXPECT_EQ(page.table()->model()->rowCount(), 500);
    // The 300 of the unlisted row is in the totals: 1000 - 300 = 700.
    EXPECT_EQ(page.totals_label()->text(), "Доход: 1000.00   Расход: 300.00   Остаток: 700.00");
    EXPECT_EQ(page.listed_label()->text(), "Показаны последние 500 записей из 501");
    // isHidden() tells whether the label itself was hidden, whatever the state of its window.
    // isVisible() would also be false while a parent is not shown.
    EXPECT_FALSE(page.listed_label()->isHidden());

    // The row is deleted behind the page, so the labels change only after the click on the refresh
    // button. The 500 remaining rows fit the list and the notice is hidden.
    h.db().exec("DELETE FROM cash WHERE id = 1");
    find_button(&page, "Обновить кассу")->click();
    EXPECT_EQ(page.totals_label()->text(), "Доход: 1000.00   Расход: 0.00   Остаток: 1000.00");
    EXPECT_TRUE(page.listed_label()->isHidden());
}

TEST(CashPageUi, AnUnreadableAmountWarnsAndLeavesTheFields) {
    UiHarness h;
    h.crm().show_page("cash");  // a page is read when it is shown
    CashPage& page = *h.crm().cash();
    // A dot for thousands together with a decimal comma is not read as 1500. It is refused, and
    // both fields keep their text so that the user can correct it.
    page.amount_field()->setText("1.500,00");
    page.comment_field()->setText("аренда");
    find_button(&page, "Добавить")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList{"Введите сумму."});
    EXPECT_EQ(page.amount_field()->text(), "1.500,00");
    EXPECT_EQ(page.comment_field()->text(), "аренда");
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM cash").toLongLong(), 0);
}

TEST(CashPageUi, DeletingAsksOnlyWithASelection) {
    UiHarness h;
    h.crm().show_page("cash");  // a page is read when it is shown
    CashPage& page = *h.crm().cash();
    page.amount_field()->setText("100");
    find_button(&page, "Добавить")->click();
    // The pointer is used for three clicks below. The button stays the same through refusals and
    // the reload after a deletion.
    QPushButton* del = find_button(&page, "Удалить запись");
    ASSERT_TRUE(del);

    del->click();
    EXPECT_TRUE(h.prompter.messages.empty());  // no selection: nothing asked

    page.table()->selectRow(0);
    // The prepared answer is "no": the question is asked once and the row stays.
    h.prompter.answers = {false};
    del->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Ask), QStringList{"Удалить выбранную запись кассы?"});
    EXPECT_EQ(page.table()->model()->rowCount(), 1);

    // No row is selected again here. The selection survives the refusal, so the second click acts
    // on the same row.
    h.prompter.answers = {true};
    del->click();
    EXPECT_EQ(page.table()->model()->rowCount(), 0);
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM cash").toLongLong(), 0);
    EXPECT_EQ(page.totals_label()->text(), "Доход: 0.00   Расход: 0.00   Остаток: 0.00");
}

TEST(CashPageUi, ViewingWithoutEditingHasNoAddOrDeleteAndWithoutViewingNoPage) {
    UiHarness h;
    const UserRecord viewer = make_user(h.db(), "manager", "cashier");
    // The custom set replaces the rights of the role, leaving this user with cash.view and nothing
    // else. It is stored before the sign-in, since the window is built from the rights held then.
    set_custom_permissions(h.db(), viewer.integer(u"id"), {"cash.view"});
    h.db().exec(
        "INSERT INTO cash(entry_date, kind, category, amount, created_at) "
        "VALUES('2026-12-19', 'Доход', 'Оплата ремонта', 99.99, '')");
    h.sign_in(viewer);
    // cash() is null for a user without the right to view, so this must hold before the pointer is
    // used.
    ASSERT_TRUE(h.crm().cash());
    h.crm().show_page("cash");  // a page is read when it is shown
    CashPage& page = *h.crm().cash();
    EXPECT_FALSE(find_button(&page, "Добавить"));
    EXPECT_FALSE(find_button(&page, "Удалить запись"));
    EXPECT_TRUE(find_button(&page, "Обновить кассу"));
    // The amount field stays on the page without the right to edit; only the buttons that would
    // write are left out. isVisibleTo() asks about the page alone, so the window need not be
    // shown.
    EXPECT_TRUE(page.amount_field()->isVisibleTo(&page));
    EXPECT_EQ(column(page.table(), 2), QStringList{"99.99"});  // filled by the first refresh_all
    EXPECT_EQ(page.totals_label()->text(), "Доход: 99.99   Расход: 0.00   Остаток: 99.99");

    // Rows written elsewhere show after "Обновить кассу".
    h.db().exec(
        "INSERT INTO cash(entry_date, kind, category, amount, created_at) "
        "VALUES('2026-12-20', 'Расход', 'Зарплата мастеру', 50, '')");
    find_button(&page, "Обновить кассу")->click();
    EXPECT_EQ(page.table()->model()->rowCount(), 2);

    const UserRecord none = make_user(h.db(), "manager", "nocash");
    set_custom_permissions(h.db(), none.integer(u"id"), {"repairs.view"});
    // Signing in as another user takes the page away, so the reference above must not be used from
    // here on.
    h.sign_in(none);
    EXPECT_FALSE(h.crm().cash());
    // The navigation entry has to go together with the page, or it would lead nowhere.
    EXPECT_FALSE(h.crm().nav_keys().contains("cash"));
}

}  // namespace

TEST(CashPageUi, ARowBookedElsewhereShowsWhenThePageIsOpened) {
    UiHarness h;
    h.crm().show();
    // Another page is put in front, so that opening the cash page later is a real change of page.
    h.crm().show_page(QStringLiteral("repairs"));
    CashPage& page = *h.crm().cash();
    const int before = page.table()->model()->rowCount();
    // As a hand-over from the order list books it: straight into the journal, no refresh of the page.
    h.db().exec(
        "INSERT INTO cash(entry_date, kind, category, amount, comment, created_at) "
        "VALUES('2026-12-20', 'Доход', 'Ремонт', 500, 'Выдача заказа ZT-0001', '2026-12-20 10:30:00')");
    // The count is still the old one: writing to the database does not reach the page by itself.
    EXPECT_EQ(page.table()->model()->rowCount(), before);
    h.crm().show_page(QStringLiteral("cash"));
    EXPECT_EQ(page.table()->model()->rowCount(), before + 1);
    // The new row is at the top. value(0) returns an empty string for an empty list, so a missing
    // row fails the comparison instead of stopping the program.
    EXPECT_EQ(column(page.table(), 3).value(0), "Выдача заказа ZT-0001");
}
