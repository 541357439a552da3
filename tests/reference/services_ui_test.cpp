/*
 * Drives the services page through its widgets, inside the application window, and checks the
 * table, the form, the messages and the database afterwards. UiHarness supplies the window, the
 * signed-in user and a prompter that records messages and gives prepared answers, so no dialog
 * waits for a person. A test shows the page, finds rows and buttons by their visible texts, acts
 * on them and then reads the results. The last three tests change the role or the permissions of
 * the user to see what is hidden or refused.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/crm_window.h"
#include "reference/services_model.h"
#include "reference/services_page.h"
#include "support/ui_harness.h"

namespace {

using Kind = FakePrompter::Kind;

// The five input fields of the page, found by object name. findChild gives null for a name that
// does not exist, so a renamed field makes the tests crash or fail here first. The widgets stay
// the page's own; this struct just points at them.
struct Form {
    QLineEdit *name, *category, *price, *cost, *warranty;
    explicit Form(ServicesPage* page)
        : name(page->findChild<QLineEdit*>("serviceName")),
          category(page->findChild<QLineEdit*>("serviceCategory")),
          price(page->findChild<QLineEdit*>("servicePrice")),
          cost(page->findChild<QLineEdit*>("serviceCost")),
          warranty(page->findChild<QLineEdit*>("serviceWarranty")) {}
    QStringList texts() const {
        return {name->text(), category->text(), price->text(), cost->text(), warranty->text()};
    }
    void fill(const QString& n, const QString& c, const QString& p, const QString& co, const QString& w) {
        // Each field is emptied before typing, as typed text would otherwise join what is there.
        // The first std::pair fixes the element type, which lets the other pairs be written as
        // bare braces.
        for (auto [field, text] : {std::pair{name, n}, {category, c}, {price, p}, {cost, co}, {warranty, w}}) {
            field->clear();
            type_text(field, text);
        }
    }
};

// The texts of one table row.
QStringList row_texts(ServicesPage* page, int row) {
    QStringList out;
    for (int c = 0; c < ServicesModel::ColumnCount; ++c)
        out << page->model()->data(page->model()->index(row, c)).toString();
    return out;
}

// Gives the first row with this name, or -1. Rows move when a service is renamed, added or
// switched, so tests look a row up again after each change instead of keeping its number.
int row_named(ServicesPage* page, const QString& name) {
    for (int r = 0; r < page->model()->rowCount(); ++r)
        if (page->model()->data(page->model()->index(r, ServicesModel::Name)).toString() == name) return r;
    return -1;
}

// An ASSERT in a helper ends the helper, not the calling test, which goes on with whatever was
// selected before.
void select(ServicesPage* page, const QString& name) {
    const int row = row_named(page, name);
    ASSERT_GE(row, 0) << name.toStdString();
    page->table()->selectRow(row);
}

void click(ServicesPage* page, const QString& text) {
    QPushButton* b = find_button(page, text);
    ASSERT_TRUE(b) << text.toStdString();
    // Emits the button's signal before returning, so the outcome can be checked on the next line.
    // Qt ignores the call on a disabled button.
    b->click();
}

// Shows the window with the page in front, so that focus can move inside it.
void show_active(CRM& crm, const QString& key) {
    crm.show_page(key);
    crm.show();
    crm.activateWindow();
    // hasFocus() is true only in an active window, and activation may take the window system a
    // moment, hence the wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&crm));
}

}  // namespace

TEST(ServicesPage, AddsAServiceFromTheForm) {
    UiHarness h;
    h.crm().show_page("services");  // a page is read when it is shown
    ServicesPage* page = h.crm().services();
    Form form(page);
    form.fill(QStringLiteral("  Замена разъёма  "), QStringLiteral("Ремонт"), QStringLiteral("1500,50"),
              QStringLiteral("300"), QStringLiteral("14"));
    click(page, QStringLiteral("Добавить услугу"));

    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    const int row = row_named(page, QStringLiteral("Замена разъёма"));
    ASSERT_GE(row, 0);
    // The trimmed name, "1500,50" shown as 1500.5, amounts with at least one decimal, the warranty
    // as a whole number, and active without being asked for.
    EXPECT_EQ(row_texts(page, row), QStringList({"Замена разъёма", "Ремонт", "1500.5", "300.0", "14", "Да"}));
    EXPECT_EQ(form.texts(), QStringList({"", "", "", "", ""}));
    // Four seeded services and the new one.
    EXPECT_EQ(page->model()->rowCount(), 5);
}

TEST(ServicesPage, RefusesTheFormAndKeepsWhatWasTyped) {
    struct Case {
        const char *name, *price, *cost, *warranty, *warning;
    };
    const Case cases[] = {
        {"   ", "100", "", "", "Введите название услуги."},
        {"Пайка", "1 500", "", "", "Проверьте цену, себестоимость и гарантию."},
        {"Пайка", "1e999", "", "", "Проверьте цену, себестоимость и гарантию."},
        {"Пайка", "", "abc", "", "Проверьте цену, себестоимость и гарантию."},
        {"Пайка", "", "", "14.0", "Проверьте цену, себестоимость и гарантию."},
        {"Пайка", "", "", "14.5", "Проверьте цену, себестоимость и гарантию."},
    };
    UiHarness h;
    h.crm().show_page("services");  // a page is read when it is shown
    ServicesPage* page = h.crm().services();
    Form form(page);
    for (const Case& c : cases) {
        // All cases share one page and one prompter, so the old messages must go or each case
        // would see the warnings of those before it.
        h.prompter.clear();
        form.fill(QString::fromUtf8(c.name), QStringLiteral("Ремонт"), QString::fromUtf8(c.price),
                  QString::fromUtf8(c.cost), QString::fromUtf8(c.warranty));
        // Taken from the widgets after typing, so the later comparison is with what the fields
        // really held before the click.
        const QStringList typed = form.texts();
        click(page, QStringLiteral("Добавить услугу"));
        EXPECT_EQ(h.prompter.texts(Kind::Warning), QStringList{QString::fromUtf8(c.warning)}) << c.price;
        EXPECT_EQ(form.texts(), typed);
        EXPECT_EQ(page->model()->rowCount(), 4);
    }
}

TEST(ServicesPage, EditsTheSelectedServiceByButtonAndDoubleClick) {
    UiHarness h;
    h.crm().show_page("services");  // a page is read when it is shown
    ServicesPage* page = h.crm().services();
    Form form(page);

    select(page, QStringLiteral("Установка ОС"));
    click(page, QStringLiteral("Редактировать"));
    // Amounts are loaded in the form they have in the table, "1200.0" and not "1200".
    EXPECT_EQ(form.texts(), QStringList({"Установка ОС", "Программные работы", "1200.0", "0.0", "14"}));
    ASSERT_TRUE(page->editing_service_id());

    // Adding while an edit is pending adds a new service and keeps the remembered one.
    form.name->clear();
    // Only the name is replaced. The other fields still hold the values of "Установка ОС", so the
    // new service is added with its category, price and warranty.
    type_text(form.name, QStringLiteral("Установка драйверов"));
    click(page, QStringLiteral("Добавить услугу"));
    EXPECT_GE(row_named(page, QStringLiteral("Установка драйверов")), 0);
    EXPECT_GE(row_named(page, QStringLiteral("Установка ОС")), 0);
    ASSERT_TRUE(page->editing_service_id());

    // All five fields are filled again, since a successful add empties the form. The remembered id
    // survives that, and it alone decides which service the save below changes.
    form.fill(QStringLiteral("Установка Linux"), QStringLiteral("Программные работы"), QStringLiteral("1300"),
              QStringLiteral("100"), QStringLiteral("7"));
    click(page, QStringLiteral("Сохранить изменения"));
    EXPECT_EQ(h.prompter.texts(), QStringList{"Услуга обновлена."});
    EXPECT_FALSE(page->editing_service_id());
    EXPECT_EQ(form.texts(), QStringList({"", "", "", "", ""}));
    // The old name is gone from the table: the save renamed the service and did not add another.
    EXPECT_EQ(row_named(page, QStringLiteral("Установка ОС")), -1);
    const int row = row_named(page, QStringLiteral("Установка Linux"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(row_texts(page, row),
              QStringList({"Установка Linux", "Программные работы", "1300.0", "100.0", "7", "Да"}));

    // A double click on a row loads it as well.
    const QRect cell = page->table()->visualRect(page->model()->index(row_named(page, "Диагностика"), 0));
    show_active(h.crm(), QStringLiteral("services"));
    // A person's double click begins with an ordinary click on the same cell, so both are sent in
    // that order.
    QTest::mouseClick(page->table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(page->table()->viewport(), Qt::LeftButton, {}, cell.center());
    // This seeded service has the same text as its name and its category.
    EXPECT_EQ(form.texts(), QStringList({"Диагностика", "Диагностика", "0.0", "0.0", "0"}));
    EXPECT_TRUE(form.name->hasFocus());
}

TEST(ServicesPage, TellsWhatIsMissing) {
    UiHarness h;
    h.crm().show_page("services");  // a page is read when it is shown
    ServicesPage* page = h.crm().services();
    click(page, QStringLiteral("Редактировать"));
    click(page, QStringLiteral("Сохранить изменения"));
    click(page, QStringLiteral("Вкл / выкл услугу"));
    click(page, QStringLiteral("Удалить"));  // nothing without a selection
    EXPECT_EQ(h.prompter.texts(Kind::Info),
              QStringList({"Выберите услугу для редактирования.", "Сначала выберите услугу и нажмите «Редактировать».",
                           "Выберите услугу."}));
    // Three messages for four clicks, so deleting without a selection shows nothing, not even a
    // question.
    EXPECT_EQ(h.prompter.messages.size(), 3u);
}

TEST(ServicesPage, SwitchesOffAndOnAgain) {
    UiHarness h;
    h.crm().show_page("services");  // a page is read when it is shown
    ServicesPage* page = h.crm().services();
    select(page, QStringLiteral("Диагностика"));
    click(page, QStringLiteral("Вкл / выкл услугу"));
    // Switched off: listed after every active service.
    EXPECT_EQ(row_named(page, QStringLiteral("Диагностика")), 3);
    EXPECT_EQ(row_texts(page, 3).last(), "Нет");
    // Still selected in its new place: switched on again at once.
    click(page, QStringLiteral("Вкл / выкл услугу"));
    EXPECT_EQ(row_named(page, QStringLiteral("Диагностика")), 0);
    EXPECT_EQ(row_texts(page, 0).last(), "Да");
    EXPECT_TRUE(h.prompter.messages.empty());
}

TEST(ServicesPage, DeletesOnlyWhenConfirmed) {
    UiHarness h;
    h.crm().show_page("services");  // a page is read when it is shown
    ServicesPage* page = h.crm().services();
    select(page, QStringLiteral("Установка ОС"));
    // The prepared reply to the next question, here a refusal.
    h.prompter.answers = {false};
    click(page, QStringLiteral("Удалить"));
    EXPECT_EQ(h.prompter.texts(Kind::Ask),
              QStringList{"Удалить услугу из справочника? Ранее добавленные в заказы позиции сохранятся."});
    EXPECT_GE(row_named(page, QStringLiteral("Установка ОС")), 0);

    // Selects the row afresh, so the confirmed delete does not depend on what the refused one left
    // selected.
    select(page, QStringLiteral("Установка ОС"));
    h.prompter.answers = {true};
    click(page, QStringLiteral("Удалить"));
    EXPECT_EQ(row_named(page, QStringLiteral("Установка ОС")), -1);
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM services").toInt(), 3);
}

TEST(ServicesPage, SavingAServiceDeletedMeanwhileIsNotReportedAsSaved) {
    UiHarness h;
    h.crm().show_page("services");  // a page is read when it is shown
    ServicesPage* page = h.crm().services();
    select(page, QStringLiteral("Установка ОС"));
    click(page, QStringLiteral("Редактировать"));
    // Removes the row behind the page's back, while the page still remembers its id from the edit.
    h.db().exec("DELETE FROM services WHERE name = 'Установка ОС'");
    click(page, QStringLiteral("Сохранить изменения"));
    EXPECT_EQ(h.prompter.texts(Kind::Info), QStringList());
    EXPECT_EQ(h.prompter.texts(Kind::Warning), QStringList{"Услуга не найдена: она уже удалена."});
    // The typed texts remain in the form after the failed save, so they are not lost together with
    // the service.
    EXPECT_EQ(Form(page).name->text(), "Установка ОС");
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM services").toInt(), 3);
}

TEST(ServicesPage, CostColumnNeedsThePurchasePriceKey) {
    struct Case {
        const char* role;
        bool custom_buy_price;
        const char* cost;
    };
    // The admin sees the cost, a manager gets a dash, and the manager sees it once
    // "inventory.buy_price" is granted.
    const Case cases[] = {{"admin", false, "0.0"}, {"manager", false, "—"}, {"manager", true, "0.0"}};
    for (const Case& c : cases) {
        UiHarness h(QString::fromLatin1(c.role), QStringLiteral("u_") + c.role);
        h.crm().show_page("services");
        if (c.custom_buy_price) {
            // The page was already read under the old permissions, so the table has to be
            // refreshed before the cost can appear.
            set_custom_permissions(h.db(), h.user.integer(u"id"), {"services.view", "inventory.buy_price"});
            h.crm().services()->refresh_services();
        }
        EXPECT_EQ(row_texts(h.crm().services(), 0)[ServicesModel::Cost], QString::fromUtf8(c.cost)) << c.role;
    }
}

TEST(ServicesPage, WithoutTheEditKeyOnlyFieldsAndTable) {
    UiHarness h(QStringLiteral("master"), QStringLiteral("tech"));
    h.crm().show_page("services");  // a page is read when it is shown
    ServicesPage* page = h.crm().services();
    Form form(page);
    EXPECT_TRUE(form.name && form.category && form.price && form.cost && form.warranty);
    // The buttons must be absent for this user, while the fields and the table remain.
    for (const char* b : {"Добавить услугу", "Сохранить изменения", "Редактировать", "Вкл / выкл услугу", "Удалить"})
        EXPECT_FALSE(find_button(page, QString::fromUtf8(b))) << b;
    EXPECT_EQ(page->model()->rowCount(), 4);
    EXPECT_EQ(row_texts(page, 1)[ServicesModel::Cost], "—");

    show_active(h.crm(), QStringLiteral("services"));
    const QRect cell = page->table()->visualRect(page->model()->index(0, 0));
    // Double clicking is another way into editing, so it has to be closed as well: no service is
    // remembered and the form stays empty.
    QTest::mouseDClick(page->table()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(page->editing_service_id());
    EXPECT_EQ(form.name->text(), "");
}

TEST(ServicesPage, ChecksTheEditKeyAgainWhenAnActionStarts) {
    UiHarness h(QStringLiteral("manager"), QStringLiteral("mgr"));
    h.crm().show_page("services");  // a page is read when it is shown
    ServicesPage* page = h.crm().services();
    // The page was shown while the manager could still edit, so its buttons are there. This set
    // replaces the rights of the role and leaves viewing only; the page is not refreshed, so each
    // action has to check for itself.
    set_custom_permissions(h.db(), h.user.integer(u"id"), {"services.view"});
    Form(page).fill(QStringLiteral("Пайка"), {}, QStringLiteral("100"), {}, {});
    click(page, QStringLiteral("Добавить услугу"));
    select(page, QStringLiteral("Диагностика"));
    click(page, QStringLiteral("Вкл / выкл услугу"));
    // Had the page asked, this answer would have let the deletion through.
    h.prompter.answers = {true};
    click(page, QStringLiteral("Удалить"));
    // One warning each for adding, switching and deleting. The permission is checked before the
    // question, so no confirmation is asked for.
    EXPECT_EQ(h.prompter.texts(Kind::Warning), QStringList(3, QStringLiteral("Нет права изменять услуги.")));
    EXPECT_TRUE(h.prompter.texts(Kind::Ask).isEmpty());
    // Four active services cover all three attempts at once: one added would make 5, one switched
    // off or deleted would make 3.
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM services WHERE active = 1").toInt(), 4);
}
