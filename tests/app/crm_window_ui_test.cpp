/*
 * Drives the application's main window through a harness that supplies a database, a signed-in
 * user and scripted answers to questions, and checks what a role sees, what the sidebar counts,
 * how a session ends and where wheel events go. A test changes rows or permissions through the
 * harness's database, signs in again or refreshes where the window has to pick the change up, then
 * reads texts back from the widgets. The session tests enter the window's event loop with run(),
 * which blocks, so the action that ends the session is queued on a zero timer beforehand.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>

#include "app/crm_window.h"
#include "orders/repair_editor_page.h"
#include "support/ui_harness.h"

namespace {
// Reads the labels in the order of nav_keys(), so comparing the result with a list checks which
// entries exist and their order at once.
QStringList entry_labels(CRM& crm) {
    QStringList out;
    for (const QString& key : crm.nav_keys()) out << crm.nav_entry(key)->text();
    return out;
}
}  // namespace

TEST(MainWindow, EntriesByRoleInOrder) {
    struct Case {
        const char* role;
        QStringList entries;
    };
    // The lists are written out in full for each role: an entry that leaks into a role fails the
    // test just as a missing one does.
    const Case cases[] = {
        {"master", {"▦  Dashboard", "🔧  Заказы", "◈  Услуги", "📦  Склад", "⚙  Настройки"}},
        {"manager",
         {"▦  Dashboard", "🔧  Заказы", "👥  Клиенты", "▤  Справочники", "◈  Услуги", "📦  Склад", "₽  Касса",
          "⚙  Настройки"}},
        {"admin",
         {"▦  Dashboard", "🔧  Заказы", "👥  Клиенты", "▤  Справочники", "◈  Услуги", "📦  Склад", "₽  Касса",
          "👤  Сотрудники", "★  Мастера / Зарплата", "⚙  Настройки"}},
    };
    for (const Case& c : cases) {
        // A new harness for each role, so no window, user or row carries over from the case
        // before.
        UiHarness h(QString::fromLatin1(c.role), QStringLiteral("user_") + c.role);
        EXPECT_EQ(entry_labels(h.crm()), c.entries) << c.role;
        EXPECT_EQ(h.crm().current_page(), "analytics");
        EXPECT_EQ(h.crm().title_text(), "Dashboard");
    }
}

// Custom permissions replace what the manager role would give: of the role's eight entries only
// customers and cash remain, beside the dashboard and the settings, which neither of the two
// permissions names.
TEST(MainWindow, WithoutOrdersViewTheDashboardIsStillFirst) {
    UiHarness h("manager", "mg");
    set_custom_permissions(h.db(), h.user.integer(u"id"), {"customers.view", "cash.view"});
    // The harness has already signed this user in with the role's own permissions; signing in
    // again is what applies the new set to the window read below.
    h.sign_in(h.user);
    EXPECT_EQ(entry_labels(h.crm()), QStringList({"▦  Dashboard", "👥  Клиенты", "₽  Касса", "⚙  Настройки"}));
    EXPECT_EQ(h.crm().current_page(), "analytics");
    EXPECT_EQ(h.crm().inventory(), nullptr) << "the stock page is not built without inventory.view";
    EXPECT_NE(h.crm().cash(), nullptr);
    EXPECT_NE(h.crm().order_list(), nullptr) << "the order list is always built";
}

// The active entry is recognised by the highlight colour in its style sheet, so a change of that
// colour must be made here too. The order editor has a title but no entry of its own, and opening
// it must also clear the mark left on the customers entry.
TEST(MainWindow, ShowPageMarksOneEntryAndNoneForTheEditor) {
    UiHarness h;
    h.crm().show_page("customers");
    EXPECT_EQ(h.crm().title_text(), "Клиенты");
    EXPECT_TRUE(h.crm().nav_entry("customers")->styleSheet().contains("#087FC4"));
    EXPECT_FALSE(h.crm().nav_entry("analytics")->styleSheet().contains("#087FC4"));
    h.crm().show_page("repair_editor");
    EXPECT_EQ(h.crm().title_text(), "Карточка заказа");
    for (const QString& key : h.crm().nav_keys())
        EXPECT_FALSE(h.crm().nav_entry(key)->styleSheet().contains("#087FC4")) << key.toStdString();
}

namespace {
// Inserts an order together with a customer of its own, using the ticket as the phone. An empty
// QVariant for the master or the manager is stored as NULL, which leaves the order unassigned.
qint64 add_order(DB& db, const QString& ticket, const QString& status, QVariant master, QVariant manager) {
    const qint64 customer =
        db.exec("INSERT INTO customers(full_name, phone, created_at) VALUES('К', ?, 'x')", {ticket}).last_insert_id;
    return db
        .exec(
            "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, assigned_master_id, manager_id, "
            "received_at, created_at, updated_at) VALUES(?, ?, 'Ноутбук', 'x', ?, ?, ?, 'x', 'x', 'x')",
            {ticket, customer, status, master, manager})
        .last_insert_id;
}
}  // namespace

// One set of rows is read by three users in turn. The master's figures cover the orders assigned
// to them, the manager's those carrying their manager_id, the administrator's all orders; issued
// and refused orders are not open for anyone.
TEST(MainWindow, SidebarFiguresPerRole) {
    UiHarness h("master", "tech");
    DB& db = h.db();
    const qint64 tech = h.user.integer(u"id");
    const auto manager = make_user(db, "manager", "mgr");
    const qint64 admin = admin_user(db).integer(u"id");
    add_order(db, "ZT-0001", "Новый", tech, admin);
    add_order(db, "ZT-0002", "В ремонте", tech, admin);
    add_order(db, "ZT-0003", "Выдан", tech, admin);
    add_order(db, "ZT-0004", "Отказ / без ремонта", tech, admin);
    // Ready but without a master, so it is missing from the technician's two open orders and
    // appears in the administrator's count. Its lines still pay the technician, since pay follows
    // the master of the line and not of the order.
    const qint64 r5 = add_order(db, "ZT-0005", "Готов", QVariant(), admin);
    // Only service lines earn pay: 600 + 400 = 1000, and the part's 999 is left out. With the
    // payout of 1500 below the balance is 1000 - 1500 = -500, shown as a negative figure and not
    // cut off at zero.
    db.exec(
        "INSERT INTO repair_items(repair_id, item_type, name, created_at, master_id, master_pay) VALUES"
        "(?, 'service', 'a', 'x', ?, 600), (?, 'service', 'b', 'x', ?, 400), (?, 'part', 'c', 'x', ?, 999)",
        {r5, tech, r5, tech, r5, tech});
    db.exec("INSERT INTO master_payouts(master_id, amount, payout_date, created_at) VALUES(?, 1500, 'x', 'x')", {tech});

    // The rows were added after the window was built, so the figures must be read again. The later
    // users need no such call, because signing in brings the figures up to date.
    h.crm().refresh_sidebar_stats();
    EXPECT_EQ(h.crm().sidebar_stats_text(),
              "Открытых заказов: 2\nЗарплата на балансе: -500.00 ₽");

    h.sign_in(manager);
    EXPECT_EQ(h.crm().sidebar_stats_text(),
              "Открытых заказов: 0\nЗарплата на балансе: 0.00 ₽")
        << "a manager counts only the orders they saved last";

    db.exec("UPDATE settings SET value = 'руб.' WHERE key = 'service_currency'");
    add_order(db, "ZT-0006", "Архив", QVariant(), manager.integer(u"id"));  // outside the list: still open
    h.sign_in(admin_user(db));
    // Four open orders: ZT-0001, ZT-0002, ZT-0005 and ZT-0006. The changed currency setting shows
    // up in the same text.
    EXPECT_EQ(h.crm().sidebar_stats_text(), "Открытых заказов: 4\nЗарплата на балансе: 0.00 руб.");
}

TEST(MainWindow, TheUserCardSignsOutAndAsksFirstOverUnsavedChanges) {
    UiHarness h;
    QPushButton* sign_out = h.crm().findChild<QPushButton*>(QStringLiteral("signOutButton"));
    ASSERT_TRUE(sign_out);
    EXPECT_EQ(sign_out->text(), "Сменить пользователя");
    EXPECT_TRUE(h.crm().findChild<QWidget*>(QStringLiteral("userCard"))->isAncestorOf(sign_out));
    EXPECT_TRUE(find_button(h.crm().page(QStringLiteral("tools")), QStringLiteral("Сменить пользователя")))
        << "the settings page keeps its button";

    // A typed but unsaved brand is what makes signing out ask; the answer false keeps the window
    // open and true lets it go.
    h.crm().new_repair();
    h.crm().editor()->e_brand->setText(QStringLiteral("Asus"));
    // Runs once run() below has started the event loop. Both clicks happen in this one callback,
    // and if the second did not end the session, run() would not return and the test would hang.
    QTimer::singleShot(0, &h.crm(), [&] {
        h.prompter.answers = {false};
        sign_out->click();
        EXPECT_FALSE(h.crm().closing()) << "the card's changes were kept";
        h.prompter.answers = {true};
        sign_out->click();
    });
    EXPECT_EQ(h.crm().run(), CRM::Outcome::SignedOut);
    // One question for each click: the refusal does not silence the next one.
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Ask).size(), 2);
}

// Signing out must leave the connection open because the next user signs in on the same database,
// as the second half does; only closing the window ends it.
TEST(MainWindow, SigningOutKeepsTheDatabaseOpenAndClosingClosesIt) {
    UiHarness h;
    QTimer::singleShot(0, &h.crm(), [&] { h.crm().switch_user(); });
    EXPECT_EQ(h.crm().run(), CRM::Outcome::SignedOut);
    EXPECT_TRUE(h.db().is_open());

    h.sign_in(h.user);
    QTimer::singleShot(0, &h.crm(), [&] { h.crm().close(); });
    EXPECT_EQ(h.crm().run(), CRM::Outcome::Closed);
    EXPECT_FALSE(h.db().is_open());
}

// Checks three places for the pointer: a field inside a scrolling page, a table beside the
// scrolling area, and a drop-down list opened from inside it. Only the first may move the page.
TEST(MainWindow, WheelOverAFieldInsideAScrollingPageScrollsThePage) {
    UiHarness h;
    h.crm().show();
    // A scrolling page with a field in it, and a table outside any scrolling frame.
    auto* page = h.crm().page("tools");
    auto* area = new QScrollArea(page);
    auto* inner = new QWidget;
    // Far taller than the visible area, so the scroll bar has enough range for a full notch and
    // its value is not clamped.
    inner->setMinimumHeight(3000);
    auto* field = new QLineEdit(inner);
    field->move(10, 10);
    area->setWidget(inner);
    area->verticalScrollBar()->setSingleStep(40);
    page->layout()->addWidget(area);
    h.crm().show_page("tools");
    // Lets the layout and the scroll range settle before positions are mapped and the bar is read.
    QApplication::processEvents();

    const QPoint pos = field->mapToGlobal(QPoint(5, 5));
    // An angle delta of 120 is one notch of a wheel, negative for scrolling down. With three lines
    // to a notch and a step of 40 the bar would stand at 120.
    QWheelEvent down(QPointF(5, 5), QPointF(pos), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &down);
    // One notch: the system's number of lines, each a step of the page.
    EXPECT_EQ(area->verticalScrollBar()->value(), 40 * QApplication::wheelScrollLines());
    QWheelEvent up(QPointF(5, 5), QPointF(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &up);
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);

    // A table outside any scrolling frame keeps its own scrolling: the event is not consumed.
    auto* table = new QTableWidget(200, 1, page);
    page->layout()->addWidget(table);
    QApplication::processEvents();
    const QPoint tpos = table->viewport()->mapToGlobal(QPoint(20, 20));
    QWheelEvent over_table(QPointF(20, 20), QPointF(tpos), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
    QApplication::sendEvent(table->viewport(), &over_table);
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    EXPECT_GT(table->verticalScrollBar()->value(), 0);

    // An open drop-down list inside the scrolling page is a window of its own: the page stays.
    auto* combo = new QComboBox(inner);
    for (int i = 0; i < 100; ++i) combo->addItem(QString::number(i));
    combo->move(10, 60);
    combo->showPopup();
    QApplication::processEvents();
    QWidget* list = combo->view()->viewport();
    const QPoint lpos = list->mapToGlobal(QPoint(10, 10));
    QWheelEvent over_list(QPointF(10, 10), QPointF(lpos), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &over_list);
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    combo->hidePopup();
}
