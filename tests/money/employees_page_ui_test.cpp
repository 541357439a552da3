/*
 * Drives the employees page and, where its data is shared, the pay page for technicians. The tests
 * click buttons and then compare the table, labels and prompter messages with what the database
 * holds. A selected employee feeds the heading, the mode label and the permission boxes, and the
 * buttons act on that employee. What a user may do depends on the rights held at sign-in, so tests
 * that need other rights store them first and sign in afterwards.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "app/crm_window.h"
#include "money/employees_page.h"
#include "money/masters_page.h"
#include "store/passwords.h"
#include "store/permissions.h"
#include "support/ui_harness.h"

namespace {

// Reads one column from top to bottom as shown text. The row order is part of each comparison.
QStringList column(QTableView* t, int c) {
    QStringList out;
    for (int r = 0; r < t->model()->rowCount(); ++r) out << t->model()->index(r, c).data().toString();
    return out;
}

// Takes as many headings as the model has columns, so an extra or missing column fails the
// comparison too.
QStringList headings(QTableView* t) {
    QStringList out;
    for (int c = 0; c < t->model()->columnCount(); ++c) out << t->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// The state of the permission boxes in page order, which lets a whole set be compared in one
// expectation.
std::vector<bool> ticks(const EmployeesPage& page) {
    std::vector<bool> out;
    for (QCheckBox* b : page.boxes()) out.push_back(b->isChecked());
    return out;
}

// Captions of the buttons that need the right to edit. One test expects each of them to be present
// and another expects each to be absent, so a new editing button belongs in this list.
const QStringList EDITOR_BUTTONS = {"Добавить сотрудника", "Сохранить права", "Права роли", "Активен / заблокирован",
                                    "Изменить пароль"};

}  // namespace

TEST(EmployeesPageUi, AnAdministratorAddsATechnicianWhoIsListedOnThePayPageAtOnce) {
    UiHarness h;
    h.crm().show_page("employees");  // a page is read when it is shown
    EmployeesPage& page = *h.crm().employees();
    EXPECT_EQ(page.name_field()->placeholderText(), "ФИО");
    EXPECT_EQ(page.login_field()->placeholderText(), "Логин");
    EXPECT_EQ(page.password_field()->placeholderText(), "Пароль");
    EXPECT_EQ(page.password_field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page.role_box()->currentText(), "master");
    EXPECT_EQ(headings(page.table()), (QStringList{"ФИО", "Логин", "Роль", "Активен"}));
    // The administrator the harness signs in is the first row of the table.
    EXPECT_EQ(column(page.table(), 0), QStringList{"Администратор"});
    EXPECT_EQ(page.selection_label()->text(), "Сотрудник не выбран");
    EXPECT_EQ(page.heading_label()->text(), "Выберите сотрудника для настройки прав");
    EXPECT_EQ(page.mode_label()->text(), "Режим: —");
    // Stops the test here when the count differs, because index 18 below would then be out of
    // range.
    ASSERT_EQ(page.boxes().size(), 19u);
    EXPECT_EQ(page.boxes()[18]->text(), "Изменение сотрудников и прав");
    for (const QString& b : EDITOR_BUTTONS) EXPECT_TRUE(find_button(&page, b)) << b.toStdString();
    h.crm().show_page("masters");  // the pay page, as the user opens it
    // The administrator is not a technician, so the pay page starts empty. Reading it before the
    // addition proves that the name found there later comes from this test.
    EXPECT_EQ(h.crm().masters()->summary_table()->model()->rowCount(), 0);
    h.crm().show_page("employees");

    // The blanks around the name serve two checks: a refusal keeps them in the field, and a stored
    // name appears in the table without them.
    page.name_field()->setText("  Фёдоров Фёдор ");
    page.login_field()->setText("fedorov");
    // Five characters, one fewer than the minimum. Name and login are filled in, so the password
    // alone causes the refusal.
    page.password_field()->setText("12345");
    find_button(&page, "Добавить сотрудника")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning),
              QStringList{"Заполните ФИО, логин и пароль не короче 6 символов."});
    EXPECT_EQ(page.name_field()->text(), "  Фёдоров Фёдор ") << "a refusal leaves the form as typed";

    // Drops the recorded warning, otherwise the check that the second attempt shows no message
    // would fail.
    h.prompter.clear();
    // Six characters, exactly the minimum, are accepted.
    page.password_field()->setText("123456");
    find_button(&page, "Добавить сотрудника")->click();
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(page.name_field()->text(), "");
    EXPECT_EQ(page.login_field()->text(), "");
    EXPECT_EQ(page.password_field()->text(), "");
    // The role was "master" before the addition and is so afterwards, ready for the next
    // technician.
    EXPECT_EQ(page.role_box()->currentText(), "master");
    EXPECT_EQ(column(page.table(), 0), (QStringList{"Администратор", "Фёдоров Фёдор"}));
    EXPECT_EQ(column(page.table(), 2), (QStringList{"admin", "master"}));
    EXPECT_EQ(column(page.table(), 3), (QStringList{"Да", "Да"}));
    // Opening the pay page reads it again, and the new employee is there because of the role
    // "master".
    h.crm().show_page("masters");
    EXPECT_EQ(column(h.crm().masters()->summary_table(), 0), QStringList{"Фёдоров Фёдор"});
}

TEST(EmployeesPageUi, SavingRightsBlockingAndTheEmployeeLastShown) {
    UiHarness h;
    const UserRecord tech = make_user(h.db(), "master", "tech", "Мастеров");
    const qint64 t = tech.integer(u"id");
    h.crm().show_page("employees");  // a page is read when it is shown
    EmployeesPage& page = *h.crm().employees();
    page.refresh_employees();

    // Nobody is selected yet, so the button must ask for a selection and store nothing.
    find_button(&page, "Сохранить права")->click();
    EXPECT_EQ(h.prompter.last(), "Сначала выберите сотрудника в таблице.");

    // Selecting fills the heading, the mode and the boxes that the checks below read.
    ASSERT_TRUE(page.select_employee(t));
    EXPECT_EQ(page.heading_label()->text(), "Права: Мастеров (master)");
    EXPECT_EQ(page.mode_label()->text(), "Режим: права роли");
    EXPECT_EQ(page.selection_label()->text(), "Выбран: Мастеров · master");
    // Box i stands for entry i of permission_catalog(). The page and the catalogue must keep the
    // same order, or a tick would grant a different right. Without custom rights the boxes show
    // the defaults of the role.
    const auto defaults = role_permissions("master");
    for (size_t i = 0; i < page.boxes().size(); ++i)
        EXPECT_EQ(page.boxes()[i]->isChecked(), defaults.count(permission_catalog()[i].key) > 0) << i;

    // All boxes are cleared first, so the saved set holds exactly one right and nothing is left
    // over from the role.
    for (QCheckBox* b : page.boxes()) b->setChecked(false);
    page.boxes()[7]->setChecked(true);  // customers.view
    h.prompter.clear();
    find_button(&page, "Сохранить права")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Info),
              QStringList{"Индивидуальные права сотрудника «Мастеров» сохранены и проверены. Они применятся при "
                          "следующем входе этого сотрудника."});
    EXPECT_EQ(page.mode_label()->text(), "Режим: индивидуальные права");
    // Asked of the database and not of the boxes. Custom rights replace those of the role:
    // customers.view is granted, while repairs.view, which the role has, is gone.
    EXPECT_TRUE(has_permission(h.db(), tech, "customers.view"));
    EXPECT_FALSE(has_permission(h.db(), tech, "repairs.view"));

    // Blocking reloads the table and clears the selection; "Права роли" still acts on him.
    find_button(&page, "Активен / заблокирован")->click();
    // Rows are the administrator and the technician, so only the second one turns to "Нет".
    EXPECT_EQ(column(page.table(), 3), (QStringList{"Да", "Нет"}));
    EXPECT_FALSE(page.selected_employee_id());
    h.prompter.clear();
    // The table has no selection now, so the button must work on the employee last shown. If the
    // reload dropped him as well, this click would ask for a selection.
    find_button(&page, "Права роли")->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Info),
              QStringList{"Для «Мастеров» восстановлены стандартные права роли master."});
    EXPECT_EQ(page.mode_label()->text(), "Режим: права роли");
    // repairs.view is back, which shows that the custom set was removed and not just hidden by the
    // label.
    EXPECT_TRUE(has_permission(h.db(), tech, "repairs.view"));

    // The signed-in administrator: no self-block, and his rights are never stored.
    ASSERT_TRUE(page.select_employee(h.user.integer(u"id")));
    EXPECT_EQ(page.mode_label()->text(), "Режим: полные права администратора");
    // The administrator's boxes are all ticked, 19 of 19, whatever is stored.
    EXPECT_EQ(ticks(page), std::vector<bool>(19, true));
    h.prompter.clear();
    // Both clicks are refused, each with its own message, and the prompter keeps them in the order
    // of the clicks.
    find_button(&page, "Активен / заблокирован")->click();
    find_button(&page, "Сохранить права")->click();
    EXPECT_EQ(h.prompter.texts(), (QStringList{"Нельзя заблокировать текущего пользователя.",
                                               "Администратор всегда имеет полный доступ."}));
    // The administrator is still active, and the technician is still blocked from before:
    // restoring role rights does not unblock anyone.
    EXPECT_EQ(column(page.table(), 3), (QStringList{"Да", "Нет"}));
}

TEST(EmployeesPageUi, ChangingAPasswordClearsTheFieldsOnlyWhenItIsStored) {
    UiHarness h;
    const qint64 t = make_user(h.db(), "master", "tech", "Мастеров").integer(u"id");
    h.crm().show_page("employees");  // a page is read when it is shown
    EmployeesPage& page = *h.crm().employees();
    page.refresh_employees();
    ASSERT_TRUE(page.select_employee(t));
    EXPECT_EQ(page.new_password_field()->placeholderText(), "Новый пароль");
    EXPECT_EQ(page.repeat_password_field()->placeholderText(), "Повторите пароль");
    EXPECT_EQ(page.repeat_password_field()->echoMode(), QLineEdit::Password);
    page.new_password_field()->setText("новый пароль");
    // The repeated password differs by one trailing blank. Passwords are compared exactly as
    // typed, without trimming, unlike names.
    page.repeat_password_field()->setText("новый пароль ");
    find_button(&page, "Изменить пароль")->click();
    EXPECT_EQ(h.prompter.last(), "Пароли не совпадают.");
    // After a mismatch the typed password stays in its field, and the user corrects the other one.
    EXPECT_EQ(page.new_password_field()->text(), "новый пароль");

    page.repeat_password_field()->setText("новый пароль");
    find_button(&page, "Изменить пароль")->click();
    EXPECT_EQ(h.prompter.last(), "Пароль сотрудника «Мастеров» изменён и проверен.");
    EXPECT_EQ(page.new_password_field()->text(), "");
    EXPECT_EQ(page.repeat_password_field()->text(), "");
    // The stored salt and hash are read back and checked against the new password, so the success
    // message is not taken as proof.
    const Row u = *h.db().one("SELECT * FROM users WHERE id = ?", {t});
    EXPECT_TRUE(verify_password("новый пароль", u.text(u"password_salt"), u.text(u"password_hash")));
}

TEST(EmployeesPageUi, ViewWithoutEditSeesEverythingAndChangesNothing) {
    UiHarness h;
    const UserRecord viewer = make_user(h.db(), "manager", "viewer", "Наблюдатель");
    // This user gets employees.view alone, whatever the role "manager" would grant.
    set_custom_permissions(h.db(), viewer.integer(u"id"), {"employees.view"});
    const qint64 t = make_user(h.db(), "master", "tech", "Мастеров").integer(u"id");
    h.db().exec("UPDATE users SET master_percent = 12.5 WHERE id = ?", {t});
    // The user record is read again from the database before signing in.
    h.sign_in(*h.db().one("SELECT * FROM users WHERE id = ?", {viewer[u"id"]}));

    h.crm().show_page("employees");  // a page is read when it is shown

    EmployeesPage& page = *h.crm().employees();
    for (const QString& b : EDITOR_BUTTONS) EXPECT_FALSE(find_button(&page, b)) << b.toStdString();
    // The password field is not created at all for this user, so the accessor returns null. Code
    // using it has to check first.
    EXPECT_FALSE(page.new_password_field());
    bool told = false;
    // Searches every label on the page, because the notice has no accessor of its own.
    for (QLabel* l : page.findChildren<QLabel*>()) told |= l->text() == "У вас нет права изменять сотрудников.";
    EXPECT_TRUE(told);
    // Three employees: the administrator, the viewer and the technician.
    EXPECT_EQ(page.table()->model()->rowCount(), 3);
    ASSERT_TRUE(page.select_employee(t));
    EXPECT_EQ(page.mode_label()->text(), "Режим: права роли");
    // This box starts ticked by the role's rights, so one click clears it. That changes the screen
    // only, as there is no button to save it.
    page.boxes()[0]->click();  // the boxes stay clickable
    EXPECT_FALSE(page.boxes()[0]->isChecked());
    // A direct call is refused too.
    page.save_employee_permissions();
    // Leaving out the button is not the whole protection: the method checks the right again and
    // answers with this message.
    EXPECT_EQ(h.prompter.last(), "Нет права изменять сотрудников.");

    h.crm().show_page("masters");  // a page is read when it is shown

    MastersPage& pay = *h.crm().masters();
    EXPECT_FALSE(find_button(&pay, "Сохранить %"));
    EXPECT_FALSE(find_button(&pay, "Записать выплату"));
    // The test selects nobody on the pay page; the one technician's percent is there as soon as
    // the page is shown.
    EXPECT_EQ(pay.percent_field()->text(), "12.5") << "the selected technician's percent stays visible";
    // The percent is read-only rather than disabled, whereas the payout amount cannot be entered
    // at all.
    EXPECT_TRUE(pay.percent_field()->isReadOnly());
    EXPECT_FALSE(pay.amount_field()->isEnabled());
    pay.add_master_payout();
    EXPECT_EQ(h.prompter.last(), "Нет права изменять сотрудников.");
    // The direct call above was refused before anything was written, so the payout table is still
    // empty.
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM master_payouts").toLongLong(), 0);
}
