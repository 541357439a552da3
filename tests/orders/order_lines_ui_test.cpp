/*
 * Drives the order lines panel inside the repair editor the way a user would: pick a source, type
 * quantity and pay, press a button found by its text. A test first writes stock, services, users
 * or rights to the harness database, then loads an order or refills the panel, because the choices
 * are read at that moment. Results are read back from the panel's table and fields, from the
 * editor's own cost and warranty fields, from the messages the fake prompter collects, and after a
 * save from the database.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "app/crm_window.h"
#include "order_fixture.h"
#include "orders/order_lines_widget.h"
#include "orders/repair_editor_page.h"
#include "support/ui_harness.h"

namespace {

// Stores an order without lines. EXPECT is used since a gtest ASSERT cannot stand in a function
// that returns a value.
qint64 stored_order(UiHarness& h) {
    const SaveResult r = OrderSaver(h.db(), h.tdb.clock, h.user).save(intake_form(), {});
    EXPECT_TRUE(r.ok());
    return r.repair_id;
}

// A failed ASSERT leaves this helper but not the test that called it, which goes on without the
// click.
void press(QWidget* root, const QString& text) {
    QPushButton* b = find_button(root, text);
    ASSERT_TRUE(b) << text.toStdString();
    b->click();
}

// Qt emits activated for a user's choice but not for setCurrentIndex, so it is emitted by hand,
// after the index is set, for handlers that read the current entry.
void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
}

QString cell(OrderLinesWidget* w, int row, int column) {
    return w->table()->model()->index(row, column).data().toString();
}

}  // namespace

TEST(OrderLinesUi, PartsDisableTheTechnicianBoxServicesRestoreIt) {
    UiHarness h;
    const qint64 tech =
        make_user(h.db(), QStringLiteral("master"), QStringLiteral("t"), QStringLiteral("Петров")).integer(u"id");
    add_stock(h.db(), QStringLiteral("Кулер"), 3, 700);
    RepairEditorPage& e = *h.crm().editor();
    const qint64 id = stored_order(h);
    // Written straight to the row before load_editor, which reads the technician the panel later
    // falls back to.
    h.db().exec("UPDATE repairs SET assigned_master_id = ? WHERE id = ?", {tech, id});
    e.load_editor(id);
    OrderLinesWidget* w = e.lines_panel();
    EXPECT_EQ(w->prepared_item_type(), "service");
    EXPECT_EQ(w->source_box()->currentText(), "Диагностика · 0.00 ₽");
    EXPECT_EQ(w->price_entry()->text(), "0.0");

    // A typed pay must not survive the switch to parts: the 55 goes back to 0 and the technician
    // box is cleared and disabled.
    w->pay_entry()->setText(QStringLiteral("55"));
    press(w, QStringLiteral("+ Запчасть"));
    EXPECT_FALSE(w->master_box()->isEnabled());
    EXPECT_EQ(w->master_box()->currentText(), "— не назначен —");
    EXPECT_EQ(w->pay_entry()->text(), "0");
    EXPECT_EQ(w->source_box()->currentText(), "Кулер · остаток 3 · 700.00 ₽");
    EXPECT_EQ(w->price_entry()->text(), "700.0");

    press(w, QStringLiteral("+ Услуга"));
    EXPECT_TRUE(w->master_box()->isEnabled());
    // Returning to services restores the technician assigned to the order, not the empty choice
    // the part left behind.
    EXPECT_EQ(w->master_box()->currentText(), "Петров");
    choose(w->source_box(), QStringLiteral("Установка ОС · 1200.00 ₽"));
    EXPECT_EQ(w->price_entry()->text(), "1200.0");
}

TEST(OrderLinesUi, NothingToOfferSilentlyOnLoadAndSaidWhenPressed) {
    UiHarness h;
    h.db().exec("UPDATE services SET active = 0");
    RepairEditorPage& e = *h.crm().editor();
    e.load_editor(stored_order(h));
    OrderLinesWidget* w = e.lines_panel();
    EXPECT_EQ(w->source_box()->currentText(), "Нет доступных позиций");
    // Loading fills the box with a placeholder and says nothing; the same empty list is reported
    // once the user presses the button.
    EXPECT_TRUE(h.prompter.messages.empty());
    press(w, QStringLiteral("+ Услуга"));
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Info), QStringList{"В справочнике нет доступных позиций."});
    // The placeholder is no source, so adding it is refused and no line appears.
    press(w, QStringLiteral("Добавить в заказ"));
    EXPECT_EQ(h.prompter.last(), "Сначала выберите услугу или запчасть.");
    EXPECT_TRUE(w->editor_items().empty());
}

TEST(OrderLinesUi, AddingAndRemovingLinesUpdatesTableTotalAndCost) {
    UiHarness h;
    const qint64 tech =
        make_user(h.db(), QStringLiteral("master"), QStringLiteral("t"), QStringLiteral("Петров")).integer(u"id");
    h.db().exec("UPDATE users SET master_percent = 10 WHERE id = ?", {tech});
    // The currency setting changes the total's text, while the source labels chosen below still
    // end in ₽.
    h.db().exec("UPDATE settings SET value = 'руб.' WHERE key = 'service_currency'");
    add_stock(h.db(), QStringLiteral("Кулер"), 3, 700);
    RepairEditorPage& e = *h.crm().editor();
    e.load_editor(stored_order(h));
    OrderLinesWidget* w = e.lines_panel();
    EXPECT_EQ(w->total_label()->text(), "Итого: 0.00 руб.");

    choose(w->source_box(), QStringLiteral("Чистка системы охлаждения · 1500.00 ₽"));
    w->qty_entry()->setText(QStringLiteral("2"));
    w->master_box()->setCurrentText(QStringLiteral("Петров"));
    press(w, QStringLiteral("Добавить в заказ"));
    ASSERT_EQ(w->editor_items().size(), 1u);
    EXPECT_EQ(w->pay_entry()->text(), "0");  // back to 0 after a service line
    EXPECT_EQ(cell(w, 0, 0), "Услуга");
    EXPECT_EQ(cell(w, 0, 2), "2");
    EXPECT_EQ(cell(w, 0, 3), "1500.00");
    EXPECT_EQ(cell(w, 0, 4), "3000.00");
    EXPECT_EQ(cell(w, 0, 5), "Петров");
    // Pay was left alone, so the default applies: 2 x 1500 x 10 percent.
    EXPECT_EQ(cell(w, 0, 6), "300.00");
    EXPECT_EQ(cell(w, 0, 7), "30 дн.");

    press(w, QStringLiteral("+ Запчасть"));
    // A decimal comma is accepted and shown as a point. The line costs 1.5 x 700 = 1050, which
    // brings the total to 3000 + 1050 = 4050, and the editor's final cost follows.
    w->qty_entry()->setText(QStringLiteral("1,5"));
    press(w, QStringLiteral("Добавить в заказ"));
    ASSERT_EQ(w->editor_items().size(), 2u);
    EXPECT_EQ(cell(w, 1, 0), "Запчасть");
    EXPECT_EQ(cell(w, 1, 2), "1.5");
    EXPECT_EQ(cell(w, 1, 5), "—");
    EXPECT_EQ(cell(w, 1, 6), "—");
    EXPECT_EQ(cell(w, 1, 7), "—");
    EXPECT_EQ(w->total_label()->text(), "Итого: 4050.00 руб.");
    EXPECT_EQ(e.e_final->text(), "4050.00");

    w->qty_entry()->setText(QStringLiteral("4"));
    press(w, QStringLiteral("Добавить в заказ"));
    // The limit is the 3 in stock, without taking off the 1.5 already in the list.
    EXPECT_EQ(h.prompter.last(), "На складе доступно только 3 шт.");
    EXPECT_EQ(w->editor_items().size(), 2u);

    press(w, QStringLiteral("Удалить позицию"));  // nothing selected: nothing happens
    EXPECT_EQ(w->editor_items().size(), 2u);
    w->table()->selectRow(0);
    press(w, QStringLiteral("Удалить позицию"));
    ASSERT_EQ(w->editor_items().size(), 1u);
    EXPECT_EQ(w->editor_items()[0].item_type, "part");
    // With the service row gone, the part's 1050 is left, so removal recalculates the cost as
    // adding does.
    EXPECT_EQ(e.e_final->text(), "1050.00");
}

// "Гарантия, дней" at 0 is offered the longest warranty of the service lines when one is added;
// a warranty typed or stored is never changed, and loading an order changes nothing.
TEST(OrderLinesUi, AddedServiceProposesItsWarrantyOnlyToAnOrderWithoutOne) {
    UiHarness h;
    add_stock(h.db(), QStringLiteral("Кулер"), 3, 700);
    RepairEditorPage& e = *h.crm().editor();
    const qint64 id = stored_order(h);
    e.load_editor(id);
    OrderLinesWidget* w = e.lines_panel();
    const auto add = [&](const char* source) {
        choose(w->source_box(), QString::fromUtf8(source));
        press(w, QStringLiteral("Добавить в заказ"));
    };
    EXPECT_EQ(e.e_warranty->text(), "0");
    // This service has no warranty, so there is nothing to propose and the field stays at 0.
    add("Диагностика · 0.00 ₽");
    EXPECT_EQ(e.e_warranty->text(), "0");
    add("Установка ОС · 1200.00 ₽");
    EXPECT_EQ(e.e_warranty->text(), "14");
    // Back at 0 the field is open to a proposal again. The lines now carry 0, 14 and 30 days, and
    // the longest is taken.
    e.e_warranty->setText(QStringLiteral("0"));
    add("Чистка системы охлаждения · 1500.00 ₽");
    EXPECT_EQ(e.e_warranty->text(), "30");
    ASSERT_EQ(w->editor_items().size(), 3u);
    e.e_warranty->setText(QStringLiteral("7"));
    add("Замена дисплейного модуля · 2000.00 ₽");
    EXPECT_EQ(e.e_warranty->text(), "7");

    // Inserted behind the editor's back: a stored 60-day service in an order whose own warranty is
    // 0.
    h.db().exec(
        "INSERT INTO repair_items(repair_id, item_type, name, qty, unit_price, warranty_days, created_at) "
        "VALUES(?, 'service', 'Пайка', 1, 900, 60, '2026-12-20 10:00:00')",
        {id});
    e.load_editor(id);
    EXPECT_EQ(e.e_warranty->text(), "0");
    // Adding a part proposes nothing, even with the 60-day service in the list.
    press(w, QStringLiteral("+ Запчасть"));
    press(w, QStringLiteral("Добавить в заказ"));
    EXPECT_EQ(e.e_warranty->text(), "0");
    press(w, QStringLiteral("+ Услуга"));
    add("Установка ОС · 1200.00 ₽");
    // The added service has 14 days, but the proposal looks at all service lines, so the stored 60
    // wins.
    EXPECT_EQ(e.e_warranty->text(), "60");
}

TEST(OrderLinesUi, OrderWithAServiceAndAPartSavedMovesStock) {
    UiHarness h;
    const qint64 part = add_stock(h.db(), QStringLiteral("Термопаста"), 5, 300);
    RepairEditorPage& e = *h.crm().editor();
    const qint64 id = stored_order(h);
    e.load_editor(id);
    OrderLinesWidget* w = e.lines_panel();
    choose(w->source_box(), QStringLiteral("Чистка системы охлаждения · 1500.00 ₽"));
    press(w, QStringLiteral("Добавить в заказ"));
    press(w, QStringLiteral("+ Запчасть"));
    w->qty_entry()->setText(QStringLiteral("2"));
    press(w, QStringLiteral("Добавить в заказ"));
    e.e_discount->setText(QStringLiteral("100"));
    press(&e, QStringLiteral("Сохранить ремонт"));

    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    EXPECT_DOUBLE_EQ(h.db().one("SELECT qty FROM inventory WHERE id = ?", {part})->real(u"qty"), 3);
    const auto moves = h.db().all("SELECT * FROM inventory_moves");
    ASSERT_EQ(moves.size(), 1u);
    // Stock goes from 5 to 3 with one move of -2; the service line writes none.
    EXPECT_DOUBLE_EQ(moves[0].real(u"qty_change"), -2);
    EXPECT_EQ(moves[0].text(u"reason"), "Корректировка состава заказа");
    EXPECT_EQ(moves[0].integer(u"repair_id"), id);
    EXPECT_DOUBLE_EQ(repair_row(h.db(), id).real(u"final_cost"), 2000);  // 1500 + 2 x 300 - 100
    EXPECT_EQ(count(h.db(), "repair_items"), 2);

    // Reopened, the lines come back and saving them unchanged moves nothing.
    e.load_editor(id);
    EXPECT_EQ(e.lines_panel()->editor_items().size(), 2u);
    // The field shows the sum of the lines, 1500 + 600, before the discount; final_cost in the row
    // has the 100 taken off.
    EXPECT_EQ(e.e_final->text(), "2100.00");
    press(&e, QStringLiteral("Сохранить ремонт"));
    // Still the one move of the first save: an equal quantity makes no difference to book.
    EXPECT_EQ(count(h.db(), "inventory_moves"), 1);
}

TEST(OrderLinesUi, ButtonsFollowPermissionsAndANewOrderTakesTheEditorTechnician) {
    UiHarness h(QStringLiteral("manager"), QStringLiteral("mgr"));
    make_user(h.db(), QStringLiteral("master"), QStringLiteral("t"), QStringLiteral("Петров"));
    // Custom rights for parts but not for services. The user signs in again afterwards, so the
    // window under test is the one that knows them.
    set_custom_permissions(h.db(), h.user.integer(u"id"),
                           {QStringLiteral("repairs.create"), QStringLiteral("repair.parts")});
    h.sign_in(h.user);
    RepairEditorPage& e = *h.crm().editor();
    EXPECT_FALSE(find_button(e.lines_panel(), QStringLiteral("+ Услуга")));
    EXPECT_TRUE(find_button(e.lines_panel(), QStringLiteral("+ Запчасть")));
    h.crm().new_repair();
    EXPECT_FALSE(e.row_shown(18));
    EXPECT_EQ(e.lines_panel()->master_box()->currentText(), "— не назначен —");
    // A service offered on load cannot be added without the right.
    press(e.lines_panel(), QStringLiteral("Добавить в заказ"));
    // Hiding the button is not enough, because the panel offers services by default; the right is
    // checked again when the line is added.
    EXPECT_EQ(h.prompter.last(), "Нет права добавлять услуги.");
}

TEST(OrderLinesUi, RefillsFromOtherPagesReachThePanel) {
    UiHarness h;
    add_stock(h.db(), QStringLiteral("Кулер"), 3, 700);
    OrderLinesWidget* w = h.crm().editor()->lines_panel();
    // The flag true keeps the refill silent: further down an empty service list brings up the
    // placeholder but no message, unlike a press of the button.
    h.crm().prepare_item_source(QStringLiteral("part"), true);  // after a stock edit
    EXPECT_EQ(w->prepared_item_type(), "part");
    EXPECT_EQ(w->source_box()->currentText(), "Кулер · остаток 3 · 700.00 ₽");
    EXPECT_FALSE(w->master_box()->isEnabled());
    h.db().exec("UPDATE services SET active = 0");
    h.crm().prepare_item_source(QStringLiteral("service"), true);  // after a service change
    EXPECT_EQ(w->source_box()->currentText(), "Нет доступных позиций");
    EXPECT_TRUE(h.prompter.messages.empty());
}
