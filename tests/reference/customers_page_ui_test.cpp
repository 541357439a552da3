#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "reference/customers_page.h"
#include "reference/customer_list_model.h"
#include "shell/crm_window.h"
#include "support/ui_harness.h"

namespace {

QStringList row_cells(QAbstractItemModel* m, int row) {
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c) out << m->index(row, c).data().toString();
    return out;
}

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

    fill(p, "Иванов Иван", "+7 900 123-45-67");
    p->add_button()->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    ASSERT_EQ(p->model()->rowCount(), 1);
    const qint64 first = p->model()->id_at(0).value();
    EXPECT_EQ(row_cells(p->model(), 0),
              QStringList({QString::number(first), "Иванов Иван", "+7 900 123-45-67", "", ""}));
    for (QLineEdit* e : {p->name_field(), p->phone_field(), p->email_field(), p->notes_field()})
        EXPECT_EQ(e->text(), "");

    // The same name and phone again: a second customer.
    fill(p, " Иванов Иван ", "+7 900 123-45-67", "ivanov@example.ru", "Второй аппарат");
    p->add_button()->click();
    ASSERT_EQ(p->model()->rowCount(), 2);
    EXPECT_NE(p->model()->id_at(0), first);
    EXPECT_EQ(p->model()->id_at(1), first);
    EXPECT_EQ(row_cells(p->model(), 0).mid(1),
              QStringList({"Иванов Иван", "+7 900 123-45-67", "ivanov@example.ru", "Второй аппарат"}));
}

TEST(CustomersPage, MissingNameOrPhoneWarnsAndKeepsTheForm) {
    UiHarness h;
    h.crm().show_page("customers");  // a page is read when it is shown
    CustomersPage* p = h.crm().customers();
    const std::pair<const char*, const char*> cases[] = {{"   ", "   "}, {"Иванов", " "}, {"", "8900"}};
    for (const auto& [name, phone] : cases) {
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
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM customers").toLongLong(), 0);
}

TEST(CustomersPage, WithoutEditKeyFieldsAndTableButNoButton) {
    UiHarness h(QStringLiteral("manager"), QStringLiteral("reader"));
    set_custom_permissions(h.db(), h.user.integer(u"id"), {"customers.view"});
    h.sign_in(h.user);
    h.crm().show_page("customers");  // a page is read when it is shown
    CustomersPage* p = h.crm().customers();
    EXPECT_TRUE(h.crm().nav_keys().contains("customers"));
    EXPECT_EQ(p->add_button(), nullptr);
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
    ASSERT_NE(p->add_button(), nullptr);
    set_custom_permissions(h.db(), h.user.integer(u"id"), {"customers.view"});
    fill(p, "Иванов", "8900");
    p->add_button()->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList({"Нет права изменять клиентов."}));
    EXPECT_EQ(p->model()->rowCount(), 0);
    EXPECT_EQ(p->name_field()->text(), "Иванов");
}

TEST(CustomersPage, CustomerStoredElsewhereIsOnTopAfterRefreshAll) {
    UiHarness h;
    h.crm().show_page("customers");  // a page is read when it is shown
    CustomersPage* p = h.crm().customers();
    fill(p, "Первый", "1");
    p->add_button()->click();
    const auto r = h.db().exec(
        "INSERT INTO customers(full_name, phone, created_at) VALUES('Из заказа', '2', '2026-12-20 11:00:00')");
    EXPECT_EQ(p->model()->rowCount(), 1);  // not refreshed yet
    h.crm().refresh_all();
    ASSERT_EQ(p->model()->rowCount(), 2);
    EXPECT_EQ(p->model()->id_at(0), r.last_insert_id);
    EXPECT_EQ(row_cells(p->model(), 0)[1], "Из заказа");
}
