/*
 * Exercises the customers page and its links to the order editor: adding, searching, correcting,
 * merging and deleting customers, and the refusals on the way. The tests either type into the
 * page's form or insert rows straight into the database before the page is shown, since the table
 * is read at that moment. Choosing a row fills a card with the customer's data and orders, and the
 * save, merge and delete buttons act on that card. Messages and questions go to the fake prompter,
 * whose answers are set before the click that asks. Rights are tested both when the window is
 * built and again when a customer is added.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "app/crm_window.h"
#include "orders/repair_editor_page.h"
#include "reference/customer_list_model.h"
#include "reference/customers_page.h"
#include "support/ui_harness.h"

namespace {

QStringList row_cells(QAbstractItemModel* m, int row) {
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c) out << m->index(row, c).data().toString();
    return out;
}

// Sets all four fields, with e-mail and notes empty by default. Each field is cleared first, so
// text kept after a refused add does not mix with the new one.
void fill(CustomersPage* p, const QString& name, const QString& phone, const QString& email = {},
          const QString& notes = {}) {
    const std::pair<QLineEdit*, QString> fields[] = {
        {p->name_field(), name}, {p->phone_field(), phone}, {p->email_field(), email}, {p->notes_field(), notes}};
    for (const auto& [field, text] : fields) {
        field->clear();
        type_text(field, text);
    }
}

}  // namespace

TEST(CustomersPage, LayoutForAnEditor) {
    UiHarness h;
    h.crm().show_page("customers");  // a page is read when it is shown
    CustomersPage* p = h.crm().customers();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name_field()->placeholderText(), "ФИО");
    EXPECT_EQ(p->phone_field()->placeholderText(), "Телефон");
    EXPECT_EQ(p->email_field()->placeholderText(), "E-mail");
    EXPECT_EQ(p->notes_field()->placeholderText(), "Примечание");
    // The widths are compared as exact pixels, here and for the table columns below, so a change
    // of layout has to be matched in these numbers.
    EXPECT_EQ(p->name_field()->width(), 220);
    ASSERT_NE(p->add_button(), nullptr);
    EXPECT_EQ(p->add_button()->text(), "Добавить клиента");
    const QStringList headings = {"ID", "ФИО", "Телефон", "E-mail", "Примечание"};
    const int widths[] = {60, 260, 150, 220, 420};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(p->model()->headerData(c, Qt::Horizontal).toString(), headings[c]);
        EXPECT_EQ(p->table()->columnWidth(c), widths[c]);
    }
}

TEST(CustomersPage, AddShowsTheNewCustomerFirstAndClearsTheForm) {
    UiHarness h;
    h.crm().show_page("customers");  // a page is read when it is shown
    CustomersPage* p = h.crm().customers();

    // No customers are seeded, so the table holds exactly one row after this add.
    fill(p, "Иванов Иван", "+7 900 123-45-67");
    p->add_button()->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    ASSERT_EQ(p->model()->rowCount(), 1);
    // The id is kept to recognise this customer later, when the next one pushes it down to row 1.
    const qint64 first = p->model()->id_at(0).value();
    EXPECT_EQ(row_cells(p->model(), 0),
              QStringList({QString::number(first), "Иванов Иван", "+7 900 123-45-67", "", ""}));
    for (QLineEdit* e : {p->name_field(), p->phone_field(), p->email_field(), p->notes_field()})
        EXPECT_EQ(e->text(), "");

    // The same name and phone again: a second customer.
    fill(p, " Иванов Иван ", "+7 900 123-45-67", "ivanov@example.ru", "Второй аппарат");
    p->add_button()->click();
    ASSERT_EQ(p->model()->rowCount(), 2);
    // The newest customer stands first, and it has an id of its own although name and phone are
    // the same.
    EXPECT_NE(p->model()->id_at(0), first);
    EXPECT_EQ(p->model()->id_at(1), first);
    // Skips the id column, whose value was already compared through id_at. The name must have lost
    // the spaces it was typed with.
    EXPECT_EQ(row_cells(p->model(), 0).mid(1),
              QStringList({"Иванов Иван", "+7 900 123-45-67", "ivanov@example.ru", "Второй аппарат"}));
}

TEST(CustomersPage, MissingNameOrPhoneWarnsAndKeepsTheForm) {
    UiHarness h;
    h.crm().show_page("customers");  // a page is read when it is shown
    CustomersPage* p = h.crm().customers();
    // Both fields blank, only the phone blank, only the name missing: each gives the same warning,
    // and spaces alone count as missing.
    const std::pair<const char*, const char*> cases[] = {{"   ", "   "}, {"Иванов", " "}, {"", "8900"}};
    for (const auto& [name, phone] : cases) {
        // Without this the warnings of earlier cases would pile up and the list would no longer
        // hold just one text.
        h.prompter.clear();
        fill(p, QString::fromUtf8(name), QString::fromUtf8(phone), "a@b.ru", "заметка");
        p->add_button()->click();
        EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList({"Введите ФИО и телефон."})) << name;
        EXPECT_EQ(p->name_field()->text(), QString::fromUtf8(name));
        EXPECT_EQ(p->phone_field()->text(), QString::fromUtf8(phone));
        EXPECT_EQ(p->email_field()->text(), "a@b.ru");
        EXPECT_EQ(p->notes_field()->text(), "заметка");
    }
    EXPECT_EQ(p->model()->rowCount(), 0);
    // An empty table could also mean that it was not read again, so the database is asked as well.
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM customers").toLongLong(), 0);
}

TEST(CustomersPage, WithoutEditKeyFieldsAndTableButNoButton) {
    UiHarness h(QStringLiteral("manager"), QStringLiteral("reader"));
    // The window already exists with the rights of the role. The permissions are narrowed to
    // viewing first, and the new sign-in then makes them count for the layout.
    set_custom_permissions(h.db(), h.user.integer(u"id"), {"customers.view"});
    h.sign_in(h.user);
    h.crm().show_page("customers");  // a page is read when it is shown
    CustomersPage* p = h.crm().customers();
    EXPECT_TRUE(h.crm().nav_keys().contains("customers"));
    EXPECT_EQ(p->add_button(), nullptr);
    // The null pointer above is what the page reports; this search makes sure that no such button
    // sits on it either.
    EXPECT_EQ(find_button(p, "Добавить клиента"), nullptr);
    EXPECT_NE(p->name_field(), nullptr);
    EXPECT_NE(p->table(), nullptr);

    // Called anyway (no button): refused by the fresh permission test.
    fill(p, "Иванов", "8900");
    p->add_customer();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList({"Нет права изменять клиентов."}));
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM customers").toLongLong(), 0);
}

TEST(CustomersPage, EditKeyWithdrawnAfterSignInIsRefusedAtTheClick) {
    UiHarness h(QStringLiteral("manager"), QStringLiteral("mgr"));
    h.crm().show_page("customers");  // a page is read when it is shown
    CustomersPage* p = h.crm().customers();
    // The button was built while the right was still held, and it stays there after the right is
    // withdrawn in the next step. Only the test made at the click can stop the add.
    ASSERT_NE(p->add_button(), nullptr);
    set_custom_permissions(h.db(), h.user.integer(u"id"), {"customers.view"});
    fill(p, "Иванов", "8900");
    p->add_button()->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList({"Нет права изменять клиентов."}));
    EXPECT_EQ(p->model()->rowCount(), 0);
    // A refusal for lack of rights keeps the typed text, just as a missing field does.
    EXPECT_EQ(p->name_field()->text(), "Иванов");
}

TEST(CustomersPage, CustomerStoredElsewhereIsOnTopAfterRefreshAll) {
    UiHarness h;
    h.crm().show_page("customers");  // a page is read when it is shown
    CustomersPage* p = h.crm().customers();
    fill(p, "Первый", "1");
    p->add_button()->click();
    // Inserted past the page, the way another part of the program might do it. The table must stay
    // at one row until refresh_all reads the database again.
    const auto r = h.db().exec(
        "INSERT INTO customers(full_name, phone, created_at) VALUES('Из заказа', '2', '2026-12-20 11:00:00')");
    EXPECT_EQ(p->model()->rowCount(), 1);  // not refreshed yet
    h.crm().refresh_all();
    ASSERT_EQ(p->model()->rowCount(), 2);
    EXPECT_EQ(p->model()->id_at(0), r.last_insert_id);
    EXPECT_EQ(row_cells(p->model(), 0)[1], "Из заказа");
}

namespace {

// Writes the row directly, without the form or its checks, and returns the new id.
qint64 add_customer_row(DB& db, const QString& name, const QString& phone) {
    return db
        .exec("INSERT INTO customers(full_name, phone, created_at) VALUES(?, ?, '2026-12-20 11:00:00')", {name, phone})
        .last_insert_id;
}

// Stores an open order with a final cost of 2000 and 500 paid. The paid amount is the figure the
// card's summary shows.
qint64 add_order_of(DB& db, qint64 customer, const QString& ticket) {
    return db
        .exec(
            "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
            "updated_at, final_cost, paid_amount) VALUES(?, ?, 'Ноутбук', 'Шумит', 'Новый', '2026-12-10', "
            "'2026-12-10 10:00:00', '2026-12-10 10:00:00', 2000, 500)",
            {ticket, customer})
        .last_insert_id;
}

// Sets the current cell as a click on the row would, which makes the page fill the card. The row
// is a position in the table as displayed, newest customer first.
void choose_row(CustomersPage* p, int row) { p->table()->setCurrentIndex(p->model()->index(row, 1)); }

}  // namespace

TEST(CustomersPage, SearchNarrowsTheTableAndACorrectedPhoneShowsInTheOrder) {
    UiHarness h;
    const qint64 anna = add_customer_row(h.db(), "Анна Ким", "8 900 1");
    add_customer_row(h.db(), "Борис", "8 900 2");
    const qint64 order = add_order_of(h.db(), anna, "ZT-0001");
    h.crm().show_page("customers");
    CustomersPage* p = h.crm().customers();
    ASSERT_EQ(p->model()->rowCount(), 2);
    // The search ignores case for Cyrillic letters as well: "КИМ" finds "Анна Ким" and leaves out
    // "Борис".
    type_text(p->search_field(), "КИМ");
    ASSERT_EQ(p->model()->rowCount(), 1);
    choose_row(p, 0);
    EXPECT_EQ(p->card_id(), anna);
    EXPECT_EQ(p->card_phone()->text(), "8 900 1");
    // The amount comes from paid_amount, 500, and not from the final cost of 2000.
    EXPECT_EQ(p->orders_summary()->text(), "Заказов: 1 · оплачено: 500.00");
    // A customer with orders cannot be deleted, and the tooltip gives the reason together with the
    // number of orders.
    EXPECT_FALSE(p->delete_button()->isEnabled());
    EXPECT_EQ(p->delete_button()->toolTip(), "Удалить нельзя: у клиента есть заказы (1)");

    // A blank phone is refused on the card just as in the form for new customers, though with a
    // text of its own.
    p->card_phone()->setText(" ");
    p->save_button()->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList({"Введите ФИО и телефон клиента."}));
    p->card_phone()->setText(" 8 900 111 ");
    p->save_button()->click();
    // Still only the one warning from the blank phone: the successful save says nothing.
    EXPECT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_EQ(p->card_phone()->text(), "8 900 111");
    EXPECT_EQ(row_cells(p->model(), 0)[2], "8 900 111");
    // The order holds only the customer's id, so the corrected phone reaches it through the join
    // without any change to the order itself.
    EXPECT_EQ(
        h.db()
            .scalar("SELECT c.phone FROM repairs r JOIN customers c ON c.id = r.customer_id WHERE r.id = ?", {order})
            .toString(),
        "8 900 111");

    // A double click on the order opens it in the editor.
    const QModelIndex cell = p->orders_model()->index(0, 0);
    // The signal is emitted directly, so no mouse event has to hit the right cell on screen.
    emit p->orders_table()->doubleClicked(cell);
    EXPECT_EQ(h.crm().current_page(), "repair_editor");
    EXPECT_EQ(h.crm().current_repair_id(), order);
}

TEST(CustomersPage, MergeAsksNamingBothAndTheOrdersThatMove) {
    UiHarness h;
    const qint64 keep = add_customer_row(h.db(), "Ким Анна", "1");
    const qint64 fold = add_customer_row(h.db(), "Ким А.", "2");
    add_order_of(h.db(), fold, "ZT-0001");
    add_order_of(h.db(), fold, "ZT-0002");
    h.crm().show_page("customers");
    CustomersPage* p = h.crm().customers();
    // The row is looked up by id, because the customer added last stands on top and this one was
    // added first.
    choose_row(p, p->model()->row_of(keep));

    // The card's customer is the one that stays; the field takes the id of the one to be folded
    // into it. Its own id is therefore refused.
    p->merge_field()->setText(QString::number(keep));
    p->merge_button()->click();
    EXPECT_EQ(h.prompter.last(), "Нельзя объединить клиента с самим собой.");
    p->merge_field()->setText(QString::number(fold));
    h.prompter.answers = {false};
    p->merge_button()->click();
    // The first arg() fills both places marked %1 with the id that disappears, and the second
    // fills %2 with the id that stays.
    EXPECT_EQ(h.prompter.last(), QStringLiteral("Присоединить клиента «Ким А.» (ID %1) к клиенту «Ким Анна» (ID %2)? "
                                                "Заказов перейдёт: 2. Клиент «Ким А.» (ID %1) будет удалён.")
                                     .arg(fold)
                                     .arg(keep));
    EXPECT_EQ(p->model()->rowCount(), 2);  // "no" changes nothing
    h.prompter.answers = {true};
    p->merge_button()->click();
    EXPECT_EQ(p->model()->rowCount(), 1);
    EXPECT_EQ(p->card_id(), keep);
    // Both orders of the removed customer now belong to the remaining one, who had none before.
    EXPECT_EQ(p->orders_model()->rowCount(), 2);
}

TEST(CustomersPage, DeleteAsksWithNoAsTheDefault) {
    UiHarness h;
    // The first row in an empty table gets ID 1, which the questions below quote.
    add_customer_row(h.db(), "Лишний", "1");
    h.crm().show_page("customers");
    CustomersPage* p = h.crm().customers();
    choose_row(p, 0);
    ASSERT_TRUE(p->delete_button()->isEnabled());
    h.prompter.answers = {false};
    p->delete_button()->click();
    EXPECT_EQ(p->model()->rowCount(), 1);
    // The refused deletion leaves the card on the same customer, so the row need not be chosen
    // again.
    h.prompter.answers = {true};
    p->delete_button()->click();
    // Only questions asked with "no" as the default are recorded in this list, so both clicks must
    // have asked that way.
    EXPECT_EQ(h.prompter.default_no_questions,
              QStringList({"Удалить клиента «Лишний» (ID 1)?", "Удалить клиента «Лишний» (ID 1)?"}));
    EXPECT_EQ(p->model()->rowCount(), 0);
    // With its customer gone the card holds no id, so nothing on it refers to a deleted row.
    EXPECT_FALSE(p->card_id());
}

TEST(CustomersPage, TheEditorsLinkOpensTheCardOfTheOrdersCustomer) {
    UiHarness h;
    const qint64 c = add_customer_row(h.db(), "Заказчик", "1");
    const qint64 order = add_order_of(h.db(), c, "ZT-0001");
    RepairEditorPage* editor = h.crm().editor();
    // The customer is known to the editor only through the loaded order, so the order has to be
    // loaded before the link is clicked.
    editor->load_editor(order);
    ASSERT_NE(editor->customer_card_link(), nullptr);
    EXPECT_EQ(editor->customer_card_link()->text(), "Карточка клиента");
    editor->customer_card_link()->click();
    EXPECT_EQ(h.crm().current_page(), "customers");
    // The page change alone is not enough: the card must already show this customer, without a row
    // being chosen by hand.
    EXPECT_EQ(h.crm().customers()->card_id(), c);
    EXPECT_EQ(h.crm().customers()->card_name()->text(), "Заказчик");
}
