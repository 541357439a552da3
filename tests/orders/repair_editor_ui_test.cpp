/*
 * Drives the order card inside a whole CRM window over a test database, and compares what the user
 * sees with what is stored. The tests fill fields by keys or by setting text, press buttons found
 * by their caption, then read the widgets, the prompter's record and the tables. Orders to be
 * edited are stored first and then opened with load_editor. Answers and dialog handlers have to be
 * queued before the action that needs them, because the question comes up during that action. The
 * cases run from intake and loading through suggestions, payment and hand-over to unsaved changes
 * and work by keyboard.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "app/crm_window.h"
#include "kit/style.h"
#include "kit/suggestion_list_widget.h"
#include "order_fixture.h"
#include "orders/handover_dialog.h"
#include "orders/order_list.h"
#include "orders/order_list_page.h"
#include "orders/repair_editor_page.h"
#include "store/search_index.h"
#include "support/ui_harness.h"

namespace {

RepairEditorPage& editor(UiHarness& h) { return *h.crm().editor(); }

// The button is looked up by its caption at each click, and a caption missing under root fails
// here instead of calling click() on null.
void click(QWidget* root, const QString& text) {
    QPushButton* b = find_button(root, text);
    ASSERT_TRUE(b) << text.toStdString();
    b->click();
}

// The amounts are passed as text, as the form holds them, and gross is the cost before the
// discount: "170" with a discount of "20" is stored as a final cost of 150.
qint64 stored_order(UiHarness& h, const char* gross, const char* paid, const char* discount = "") {
    OrderForm f = intake_form(h.db().next_ticket());
    f.gross = QString::fromLatin1(gross);
    f.paid_amount = QString::fromLatin1(paid);
    f.discount = QString::fromLatin1(discount);
    const SaveResult r = OrderSaver(h.db(), h.tdb.clock, h.user).save(f, {});
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
    return r.repair_id;
}

QStringList items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// The new-order card on screen, with one stored customer, "Иванов Пётр", to suggest.
void new_order_on_screen_with_customer(UiHarness& h) {
    h.db().exec("INSERT INTO customers(full_name, phone, created_at) VALUES('Иванов Пётр', '+7 1', '')");
    h.crm().show();
    // Qt reports a focus widget only for the active window, and a test run may get no activation
    // from the platform, so the window is made active by hand.
    QApplication::setActiveWindow(&h.crm());
    h.crm().new_repair();
    // Lets the pending show and focus events run before a test starts to type.
    QApplication::processEvents();
}

}  // namespace

TEST(RepairEditorUi, NewOrderFromEmptyFormToStoredOrder) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    h.crm().new_repair();
    EXPECT_EQ(h.crm().current_page(), "repair_editor");
    EXPECT_EQ(h.crm().title_text(), "Карточка заказа");
    EXPECT_EQ(e.title_label()->text(), "Новый ремонт");
    EXPECT_EQ(e.e_ticket->text(), "ZT-0001");
    // The harness clock stands at 2026-12-20 in these tests, so the proposed date can be compared
    // with a fixed text.
    EXPECT_EQ(e.e_date->text(), "2026-12-20");
    EXPECT_EQ(e.e_type->currentText(), "Ноутбук");
    EXPECT_EQ(e.e_template->currentText(), "Не включается");
    EXPECT_EQ(e.e_master->currentText(), "— не назначен —");

    type_text(e.e_customer_name->lineEdit(), QStringLiteral("Смирнова Анна"));
    type_text(e.e_customer_phone->lineEdit(), QStringLiteral("+7 912 345-67-89"));
    type_text(e.e_brand, QStringLiteral("Lenovo"));
    type_text(e.e_model->lineEdit(), QStringLiteral("IdeaPad"));
    // Changing the index from code does not send activated, so the next line sends it as a pick by
    // the user would.
    e.e_template->setCurrentIndex(1);
    emit e.e_template->activated(1);  // "Перегрев" replaces the complaint
    EXPECT_EQ(e.e_issue->toPlainText(), "Сильно греется, шумит или выключается под нагрузкой");
    click(&e, QStringLiteral("Сохранить ремонт"));

    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    ASSERT_EQ(count(h.db(), "repairs"), 1);
    const Row r =
        *h.db().one("SELECT r.*, c.full_name, c.phone FROM repairs r JOIN customers c ON c.id = r.customer_id");
    EXPECT_EQ(r.text(u"ticket_no"), "ZT-0001");
    EXPECT_EQ(r.text(u"full_name"), "Смирнова Анна");
    EXPECT_EQ(r.text(u"phone"), "+7 912 345-67-89");
    EXPECT_EQ(r.text(u"model"), "IdeaPad");
    EXPECT_EQ(r.text(u"status"), "Новый");
    // With a cost of 0 there is nothing left to pay, so the order is stored as paid, although a
    // new card starts out showing «Не оплачено».
    EXPECT_EQ(r.text(u"payment_status"), "Оплачено");
    // The card takes over the id of the stored order even though the window has moved on to the
    // list, so the card no longer stands for a new order.
    EXPECT_EQ(e.current_repair_id(), r.integer(u"id"));
    EXPECT_EQ(h.crm().current_page(), "repairs");
    // The form is not reloaded: the intake rows stay hidden.
    EXPECT_FALSE(e.row_shown(9));
}

TEST(RepairEditorUi, RefusedSaveKeepsTheFormAndTheNewOrderUnsaved) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    // The first order in an empty database takes ZT-0001. The new card proposes another number, so
    // the test types the taken one over it.
    stored_order(h, "0", "0");
    h.crm().new_repair();
    e.e_ticket->setText(QStringLiteral("ZT-0001"));  // taken
    type_text(e.e_customer_name->lineEdit(), QStringLiteral("Петров"));
    type_text(e.e_customer_phone->lineEdit(), QStringLiteral("+7 000"));
    type_text(e.e_model->lineEdit(), QStringLiteral("X"));
    e.e_issue->setPlainText(QStringLiteral("Шумит"));
    click(&e, QStringLiteral("Сохранить ремонт"));
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList{"Заказ с таким номером уже существует."});
    EXPECT_FALSE(e.current_repair_id());
    EXPECT_FALSE(e.selected_customer_id());
    // The one customer is from the order stored at the start. «Петров» must not be left behind by
    // a save that stored no order for him.
    EXPECT_EQ(count(h.db(), "customers"), 1);
    EXPECT_EQ(e.e_customer_name->currentText(), "Петров");
    EXPECT_EQ(h.crm().current_page(), "repair_editor");
}

TEST(RepairEditorUi, IntakeFormHidesTheWorkRows) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    h.crm().new_repair();
    for (int row = 1; row <= 18; ++row) {
        // Eight of the 18 rows are hidden for a new order: 9, 11 to 16, and 18. Rows 10 and 17 lie
        // between them and stay visible, so the hidden rows are not one block.
        const bool hidden_on_intake = row == 9 || (row >= 11 && row <= 16) || row == 18;
        EXPECT_EQ(e.row_shown(row), !hidden_on_intake) << row;
    }
    // The hidden fields still hold the values a new order starts with.
    EXPECT_EQ(e.e_status->currentText(), "Новый");
    EXPECT_EQ(e.e_priority->currentText(), "Обычный");
    EXPECT_EQ(e.e_est->text(), "0");
    EXPECT_EQ(e.e_final->text(), "0.00");
    EXPECT_EQ(e.e_paid->text(), "0");
    EXPECT_EQ(e.e_warranty->text(), "0");
    EXPECT_EQ(e.e_paystatus->currentText(), "Не оплачено");
    EXPECT_EQ(e.e_discount->text(), "");
    EXPECT_TRUE(e.e_diag->toPlainText().isEmpty());
}

TEST(RepairEditorUi, ReopenedOrderShowsTheFullForm) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    const UserRecord gone =
        make_user(h.db(), QStringLiteral("master"), QStringLiteral("old"), QStringLiteral("Старый"));
    const qint64 id = stored_order(h, "170", "50", "20");
    // These values are written straight into the table because stored_order takes only the three
    // amounts. received_at carries a time of day on purpose: the card must show the date part
    // alone.
    h.db().exec(
        "UPDATE repairs SET assigned_master_id = ?, status = 'В ремонте', prepayment = 30, "
        "payment_method = 'Карта', received_at = '2026-12-01 09:00:00' WHERE id = ?",
        {gone.integer(u"id"), id});
    // He is made inactive after the assignment and before the load, so the card has to add him to
    // its list with a mark.
    h.db().exec("UPDATE users SET active = 0 WHERE id = ?", {gone.integer(u"id")});
    e.load_editor(id);
    for (int row = 1; row <= 18; ++row) EXPECT_TRUE(e.row_shown(row)) << row;
    EXPECT_EQ(e.title_label()->text(), "Заказ ZT-0001");
    EXPECT_EQ(e.e_final->text(), "170.0");  // final 150 + discount 20
    EXPECT_EQ(e.e_discount->text(), "20.0");
    EXPECT_EQ(e.e_paid->text(), "50.0");
    EXPECT_EQ(e.e_est->text(), "0.0");
    EXPECT_EQ(e.e_warranty->text(), "0");
    EXPECT_EQ(e.e_date->text(), "2026-12-01");
    EXPECT_EQ(e.e_status->currentText(), "В ремонте");
    // 50 of the final 150 is paid, which is neither nothing nor all of it.
    EXPECT_EQ(e.e_paystatus->currentText(), "Частично");
    EXPECT_EQ(e.e_master->currentText(), "Старый (не активен)");
    EXPECT_EQ(e.e_customer_name->currentText(), "Иванов Иван");
    EXPECT_EQ(e.e_model->currentText(), "IdeaPad");
    EXPECT_EQ(e.e_brand->text(), "Lenovo");
    EXPECT_EQ(e.editor_prepayment(), 30);
    EXPECT_EQ(e.editor_payment_method(), "Карта");
    EXPECT_TRUE(e.selected_customer_id());

    // With lines the field shows their total with two decimals.
    h.db().exec(
        "INSERT INTO repair_items(repair_id, item_type, source_id, name, qty, unit_price, created_at) "
        "VALUES(?, 'service', 2, 'Чистка', 2, 1500, '')",
        {id});
    // The card was loaded before the line was inserted, so it has to be loaded again to see it. 2
    // × 1500 gives 3000.00, and the stored cost of 170 is no longer what the field shows.
    e.load_editor(id);
    EXPECT_EQ(e.e_final->text(), "3000.00");
}

TEST(RepairEditorUi, CustomerSuggestionsForgetTheChoiceOnEveryKey) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    const qint64 id = stored_order(h, "0", "0");
    h.db().exec("INSERT INTO customers(full_name, phone, email, created_at) VALUES('Ivanova', '+7 777', 'i@x.ru', '')");
    e.load_editor(id);
    ASSERT_TRUE(e.selected_customer_id());
    const QStringList before = items(e.e_customer_name);

    // The text is emptied from code, so that the first typed letter stands alone in the field and
    // does not follow the old name.
    e.e_customer_name->setEditText(QString());
    type_text(e.e_customer_name->lineEdit(), QStringLiteral("I"));
    EXPECT_FALSE(e.selected_customer_id());
    EXPECT_EQ(items(e.e_customer_name), before);  // one character: no suggestions yet

    type_text(e.e_customer_name->lineEdit(), QStringLiteral("v"));
    // Two letters are enough for a lookup. The customer of the loaded order is written in Cyrillic
    // and does not match the Latin "Iv", so one entry is left.
    EXPECT_EQ(items(e.e_customer_name), QStringList{"Ivanova — +7 777"});
    EXPECT_EQ(e.e_customer_name->currentText(), "Iv");  // the typed text stays
    e.e_customer_name->setCurrentIndex(0);
    emit e.e_customer_name->activated(0);
    EXPECT_EQ(e.e_customer_name->currentText(), "Ivanova");
    EXPECT_EQ(e.e_customer_phone->currentText(), "+7 777");
    EXPECT_EQ(e.e_customer_email->text(), "i@x.ru");
    // The customer of the stored order was inserted first and has id 1, so the one added here has
    // id 2.
    EXPECT_EQ(e.selected_customer_id(), 2);

    // A key in the phone field forgets the choice even when it changes nothing.
    press_key(e.e_customer_phone->lineEdit(), Qt::Key_Left);
    EXPECT_FALSE(e.selected_customer_id());
}

TEST(RepairEditorUi, ModelSuggestionsListAModelUnderTwoBrandsTwice) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    // Type 1 is the «Ноутбук» that a new card starts with, and the catalogue already has an
    // IdeaPad by Lenovo. The new row makes the same model name appear under two brands.
    h.db().exec("INSERT INTO device_models(device_type_id, brand, model) VALUES(1, 'HP', 'IdeaPad')");
    h.crm().new_repair();
    type_text(e.e_model->lineEdit(), QStringLiteral("Idea"));
    EXPECT_EQ(items(e.e_model), (QStringList{"IdeaPad", "IdeaPad"}));
    // Both rows read the same, so the brand filled in afterwards is the one sign of which
    // catalogue entry was used.
    e.e_model->setCurrentIndex(0);
    emit e.e_model->activated(0);
    EXPECT_EQ(e.e_brand->text(), "Lenovo");  // the later brand in brand order

    // A type typed by hand has no models, templates or suggestions.
    e.e_type->setEditText(QStringLiteral("Дрон"));
    // A text typed by hand has no row in the list, hence the index -1.
    emit e.e_type->activated(-1);
    EXPECT_EQ(items(e.e_template), QStringList{"Без шаблона"});
    EXPECT_EQ(items(e.e_model), QStringList{""});
    type_text(e.e_model->lineEdit(), QStringLiteral("Ma"));
    EXPECT_EQ(items(e.e_model), QStringList{""});
}

TEST(RepairEditorUi, PaymentDialogResultLineAndApply) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    const qint64 id = stored_order(h, "0", "0");
    e.load_editor(id);
    // The amounts are set on the card and not saved. The dialog must start from the card's fields,
    // not from the stored order, whose amounts are 0.
    e.e_final->setText(QStringLiteral("2000"));
    e.e_discount->setText(QStringLiteral("300"));
    e.e_paid->setText(QString());
    click(&e, QStringLiteral("Оплата и скидка"));
    PaymentDialog* d = e.open_payment_dialog();
    ASSERT_TRUE(d);
    // The paid field was left empty on the card; the dialog turns that into a 0.
    EXPECT_EQ(d->paid_entry()->text(), "0");
    EXPECT_EQ(d->prepayment_entry()->text(), "0");
    EXPECT_EQ(d->method_box()->currentText(), "Не выбран");
    // The field is emptied first, as the typed digits would otherwise join the 0 that is already
    // there.
    d->paid_entry()->clear();
    type_text(d->paid_entry(), QStringLiteral("1500"));
    EXPECT_EQ(d->result_text(), "Итого: 1700.00 • Долг: 200.00 • Переплата: 0.00");

    type_text(d->prepayment_entry(), QStringLiteral("0"));  // "00" is still 0
    d->prepayment_entry()->setText(QStringLiteral("1600"));
    // "1600," still reads as 1600, because the comma can stand for the decimal point. The message
    // is therefore about the limits, 1600 prepaid against 1500 paid, and not about a text that is
    // no number.
    type_text(d->prepayment_entry(), QStringLiteral(","));
    EXPECT_EQ(d->result_text(), "Проверьте суммы: скидка не больше стоимости; предоплата не больше оплаты.");
    click(d, QStringLiteral("Применить к карточке"));
    EXPECT_EQ(e.e_paid->text(), "");  // nothing applied

    // 500 lies within the 1500 paid, so the same button now goes through. The dialog has stayed
    // open since the refused attempt, and the pointer d is still valid.
    d->prepayment_entry()->setText(QStringLiteral("500"));
    d->method_box()->setCurrentText(QStringLiteral("СБП"));
    click(d, QStringLiteral("Применить к карточке"));
    // The amounts return to the card as numbers written out again, so the typed "2000" becomes
    // "2000.0".
    EXPECT_EQ(e.e_final->text(), "2000.0");
    EXPECT_EQ(e.e_discount->text(), "300.0");
    EXPECT_EQ(e.e_paid->text(), "1500.0");
    EXPECT_EQ(e.editor_prepayment(), 500);
    EXPECT_EQ(e.editor_payment_method(), "СБП");
    EXPECT_DOUBLE_EQ(repair_row(h.db(), id).real(u"paid_amount"), 0);  // stored only by the save
}

TEST(RepairEditorUi, EnterInThePaymentDialogApplies) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    e.load_editor(stored_order(h, "2000", "0"));
    click(&e, QStringLiteral("Оплата и скидка"));
    // A QPointer becomes null when its object is deleted, so the checks after the dialog has
    // closed do not touch freed memory, whether the dialog is merely hidden or gone.
    QPointer<PaymentDialog> d = e.open_payment_dialog();
    ASSERT_TRUE(d);
    d->discount_entry()->setText(QStringLiteral("2500"));  // above the cost: Enter changes nothing
    press_key(d->discount_entry(), Qt::Key_Return);
    // A refused Enter must leave the dialog open with the card as it was; the discount there is
    // still the loaded 0.0.
    ASSERT_TRUE(d && d->isVisible());
    EXPECT_EQ(e.e_discount->text(), "0.0");

    d->discount_entry()->setText(QStringLiteral("200"));
    d->paid_entry()->setText(QStringLiteral("1800"));
    // Enter is pressed in another field this time, so it must work from there as well. A discount
    // of 200 and 1800 paid settle the cost of 2000 exactly.
    press_key(d->paid_entry(), Qt::Key_Return);
    EXPECT_EQ(e.e_discount->text(), "200.0");
    EXPECT_EQ(e.e_paid->text(), "1800.0");
    QApplication::processEvents();
    EXPECT_TRUE(!d || !d->isVisible());
}

TEST(RepairEditorUi, EveryOrderOpensAtTheTopOfTheForm) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    const qint64 first = stored_order(h, "0", "0");
    const qint64 second = stored_order(h, "0", "0");
    // At this size the form is taller than its view. The check of the maximum below makes sure of
    // that, since a bar that cannot move would be at 0 anyway.
    h.crm().resize(1220, 720);
    h.crm().show();
    e.load_editor(first);
    // The range of the scroll bar is known only after the layout has run, so the events are
    // handled before it is read.
    QApplication::processEvents();
    QScrollBar* bar = e.scroll_area()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());  // down at the lines and files
    e.load_editor(second);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(e.title_label()->visibleRegion().boundingRect().height() > 0);
}

TEST(RepairEditorUi, PaymentDialogWithoutTheSaveRightHasNoApply) {
    UiHarness h(QStringLiteral("master"), QStringLiteral("tech"));  // may edit, may not create
    RepairEditorPage& e = editor(h);
    h.crm().new_repair();
    EXPECT_EQ(h.prompter.last(), "Нет права создавать ремонты.");
    // new_repair has been refused, so the empty card is loaded directly to reach the payment
    // button.
    e.load_editor(std::nullopt);
    click(&e, QStringLiteral("Оплата и скидка"));
    ASSERT_TRUE(e.open_payment_dialog());
    // The dialog still opens for a user who may not create orders; just the button that would
    // write to the card is absent.
    EXPECT_FALSE(find_button(e.open_payment_dialog(), QStringLiteral("Применить к карточке")));
}

TEST(RepairEditorUi, HistoryWindowOfANewOrder) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    h.crm().new_repair();
    click(&e, QStringLiteral("История заказа"));
    EXPECT_EQ(h.prompter.last(), "Сначала сохраните ремонт.");

    const qint64 id = stored_order(h, "0", "0");
    e.load_editor(id);
    click(&e, QStringLiteral("История заказа"));
    HistoryWindow* w = e.open_history_window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "История заказа");
    EXPECT_FALSE(w->isModal());
    // Storing a new order leaves two entries, the creation and the first status. There was no
    // status before, so the text in the second row begins with the arrow.
    ASSERT_EQ(w->model()->rowCount(), 2);
    EXPECT_EQ(w->model()->index(0, 2).data().toString(), "Создание заказа");
    EXPECT_EQ(w->model()->index(0, 1).data().toString(), "Администратор");
    EXPECT_EQ(w->model()->index(1, 2).data().toString(), "Переход статуса");
    EXPECT_EQ(w->model()->index(1, 3).data().toString(), " → Новый");
    // The details text is filled from the selected row, so a row has to be selected before it is
    // read.
    w->table()->selectRow(0);
    EXPECT_TRUE(w->details()->toPlainText().startsWith("Статус: — → Новый\nПредварительная стоимость: — → 0.0"));
    w->close();
}

TEST(RepairEditorUi, HistoryWindowOpensOverTheMainWindowWithoutSidewaysScroll) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    // The main window is placed away from the screen's corner, so a history window opened at a
    // default position would not be centred on it by chance.
    h.crm().setGeometry(200, 100, 1220, 720);
    e.load_editor(stored_order(h, "0", "0"));
    click(&e, QStringLiteral("История заказа"));
    HistoryWindow* w = e.open_history_window();
    ASSERT_TRUE(w);
    QApplication::processEvents();
    // manhattanLength adds the sideways and the vertical distance. Up to 2 pixels are allowed,
    // because the centre of a rectangle is rounded to whole pixels.
    EXPECT_LE((w->geometry().center() - h.crm().geometry().center()).manhattanLength(), 2);
    // A maximum of 0 means that the columns fit and there is nothing to scroll to.
    EXPECT_EQ(w->table()->horizontalScrollBar()->maximum(), 0);
    w->resize(760, 480);  // narrowed by hand: the details column gives way
    QApplication::processEvents();
    EXPECT_EQ(w->table()->horizontalScrollBar()->maximum(), 0);
    w->close();
}

TEST(RepairEditorUi, HandOverFromTheEditorBooksTheDebt) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    const qint64 id = stored_order(h, "1500", "500");
    e.load_editor(id);
    // Saving with this status is what brings up the hand-over dialog; the handlers queued below
    // answer it.
    e.e_status->setCurrentText(QStringLiteral("Выдан"));

    // Cancelled first: nothing written, the form stays.
    h.prompter.dialog_handlers.push_back([](QDialog& d) { find_button(&d, QStringLiteral("Отмена"))->click(); });
    click(&e, QStringLiteral("Сохранить ремонт"));
    EXPECT_EQ(count(h.db(), "cash"), 0);
    // The cancel stops the whole save, so the new status is not stored without the payment either.
    EXPECT_EQ(repair_row(h.db(), id).text(u"status"), "Новый");

    // The label is read inside the handler, while the dialog is running, and its text is kept for
    // the check after the save.
    QString shown;
    h.prompter.dialog_handlers.push_back([&](QDialog& d) {
        shown = d.findChild<QLabel*>(QStringLiteral("handoverDebt"))->text();
        // The handler receives a plain QDialog. The cast holds only because the hand-over dialog
        // is the one this save opens.
        static_cast<HandoverDialog&>(d).method_box()->setCurrentText(QStringLiteral("Карта"));
        find_button(&d, QStringLiteral("Подтвердить оплату"))->click();
    });
    click(&e, QStringLiteral("Сохранить ремонт"));
    EXPECT_EQ(shown, "К оплате: 1000.00 ₽");
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    const auto cash = h.db().all("SELECT * FROM cash");
    ASSERT_EQ(cash.size(), 1u);
    EXPECT_EQ(cash[0].text(u"category"), "Оплата ремонта");
    // 1500 is due and 500 was paid before, so the cash entry is the missing 1000 and not the full
    // cost, while the paid amount on the order rises to 1500.
    EXPECT_DOUBLE_EQ(cash[0].real(u"amount"), 1000);
    EXPECT_EQ(cash[0].text(u"payment_method"), "Карта");
    const Row r = repair_row(h.db(), id);
    EXPECT_DOUBLE_EQ(r.real(u"paid_amount"), 1500);
    EXPECT_EQ(r.text(u"payment_status"), "Оплачено");
    EXPECT_EQ(r.text(u"status"), "Выдан");
    EXPECT_EQ(r.text(u"issued_at"), "2026-12-20 10:30:00");
    // One run for the cancelled attempt and one for the confirmed attempt.
    EXPECT_EQ(h.prompter.dialogs_run, 2);
}

TEST(RepairEditorUi, HandOverWithoutDebtWritesNoMoney) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    const qint64 id = stored_order(h, "1500", "1500");
    e.load_editor(id);
    e.e_status->setCurrentText(QStringLiteral("Выдан"));
    // The dialog appears even though nothing is owed, so it needs an answer here too.
    h.prompter.dialog_handlers.push_back([](QDialog& d) {
        static_cast<HandoverDialog&>(d).method_box()->setCurrentText(QStringLiteral("СБП"));
        find_button(&d, QStringLiteral("Подтвердить оплату"))->click();
    });
    click(&e, QStringLiteral("Сохранить ремонт"));
    EXPECT_EQ(count(h.db(), "cash"), 0);
    const Row r = repair_row(h.db(), id);
    EXPECT_EQ(r.text(u"status"), "Выдан");
    // The method picked in the dialog belongs to a payment. None was taken, so the order keeps «Не
    // выбран» and not the picked «СБП».
    EXPECT_EQ(r.text(u"payment_method"), "Не выбран");
    EXPECT_EQ(h.prompter.dialogs_run, 1);
}

// A failure after the confirmation (here the status history refuses its row, as a full disk
// would) writes nothing: no cash row, no raised paid amount, and the form still shows what was
// typed, so saving again books the debt once.
TEST(RepairEditorUi, AFailedHandOverSaveBooksNothingAndKeepsTheForm) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    const qint64 id = stored_order(h, "1500", "0");
    e.load_editor(id);
    e.e_status->setCurrentText(QStringLiteral("Выдан"));
    auto pay = [](QDialog& d) { find_button(&d, QStringLiteral("Подтвердить оплату"))->click(); };
    // A TEMP trigger belongs to this connection, the one the save uses. ABORT undoes just the
    // failing statement, so the cash entry and the raised amount stay out only if the save rolls
    // back everything it wrote before.
    h.db().exec_script(
        "CREATE TEMP TRIGGER full_disk BEFORE INSERT ON status_history "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    h.prompter.dialog_handlers.push_back(pay);
    click(&e, QStringLiteral("Сохранить ремонт"));
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Error), QStringList{"database or disk is full"});
    EXPECT_EQ(count(h.db(), "cash"), 0);
    EXPECT_EQ(repair_row(h.db(), id).real(u"paid_amount"), 0);
    EXPECT_EQ(repair_row(h.db(), id).text(u"status"), "Новый");
    // The card must not show the debt as paid after the failure, or the second attempt would find
    // nothing left to book.
    EXPECT_EQ(e.e_paid->text(), "0.0");
    EXPECT_EQ(e.e_status->currentText(), "Выдан");

    h.db().exec_script("DROP TRIGGER full_disk");
    // The recorded error is cleared as well, so the check for an empty message list speaks of the
    // second attempt alone.
    h.prompter.clear();
    h.prompter.dialog_handlers.push_back(pay);
    click(&e, QStringLiteral("Сохранить ремонт"));
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    // The sum and the count together show one entry of the full 1500, with nothing left from the
    // failed attempt.
    EXPECT_EQ(h.db().scalar("SELECT SUM(amount) FROM cash").toDouble(), 1500);
    EXPECT_EQ(count(h.db(), "cash"), 1);
    EXPECT_EQ(repair_row(h.db(), id).real(u"paid_amount"), 1500);
    EXPECT_EQ(e.e_paid->text(), "1500.0");
}

// The list hands over the order while it is open in the editor: the editor's save is refused
// instead of writing the old status and paid amount back.
TEST(RepairEditorUi, AStaleEditorIsRefused) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    const qint64 id = stored_order(h, "1500", "0");
    // The card is loaded before the status changes in the database, and from then on it holds the
    // old status and a paid amount of 0.
    e.load_editor(id);
    // The lambda takes the place of the hand-over dialog and answers with the payment method.
    // ASSERT_EQ is used because without a real change the card would not be out of date, and the
    // rest would test nothing.
    ASSERT_EQ(
        OrderList::change_status(h.db(), h.tdb.clock, 1, id, QStringLiteral("Выдан"), COMMENT_QUICK_STATUS,
                                 [](const HandoverInfo&) { return std::optional<QString>(QStringLiteral("Карта")); }),
        OrderList::StatusChange::Changed);
    e.e_imei->setText(QStringLiteral("350000000000001"));
    click(&e, QStringLiteral("Сохранить ремонт"));
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning), QStringList{OrderSaver::STALE});
    const Row r = repair_row(h.db(), id);
    EXPECT_EQ(r.text(u"status"), "Выдан");
    EXPECT_EQ(r.real(u"paid_amount"), 1500);
    // The refusal covers the whole save: the field that was changed on the card alone is not
    // stored either.
    EXPECT_EQ(r.text(u"imei"), "");
    EXPECT_EQ(count(h.db(), "cash"), 1);

    // Opened again, it saves; and a save leaves the editor current for the next one.
    e.load_editor(id);
    e.e_imei->setText(QStringLiteral("350000000000001"));
    h.prompter.clear();
    click(&e, QStringLiteral("Сохранить ремонт"));
    // There is no reload between the two saves. The first one must bring up to date what the card
    // is compared with, or the second would be refused because of the card's own change.
    e.e_notes->setPlainText(QStringLiteral("Позвонить"));
    click(&e, QStringLiteral("Сохранить ремонт"));
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    EXPECT_EQ(repair_row(h.db(), id).text(u"internal_notes"), "Позвонить");
    // The one entry comes from the hand-over in the list. The order is already issued and paid, so
    // the later saves book nothing more.
    EXPECT_EQ(count(h.db(), "cash"), 1);
}

TEST(RepairEditorUi, TicketAndSearchFieldsHoldTheirLimits) {
    UiHarness h;
    EXPECT_EQ(editor(h).e_ticket->maxLength(), 64);
    OrderListPage* list = h.crm().findChild<OrderListPage*>();
    ASSERT_TRUE(list);
    // The limit counts characters, not bytes, hence a Cyrillic letter, which takes two bytes in
    // UTF-8. Setting text from code is cut to the maximum length just as typing is.
    list->search_field()->setText(QString(25000, QChar(0x0416)));
    EXPECT_EQ(list->search_field()->text().size(), 200);
    // The longest text that fits into the field is really searched for, and the search must come
    // back without a message.
    list->refresh_repairs();
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
}

TEST(RepairEditorUi, HeaderButtonsFollowPermissions) {
    UiHarness admin;
    for (const char* text : {"Квитанция", "Акт приёма-передачи", "Гарантийный талон", "Акт работ", "Сохранить ремонт"})
        EXPECT_TRUE(find_button(admin.crm().editor(), QString::fromUtf8(text))) << text;
    UiHarness tech(QStringLiteral("master"), QStringLiteral("tech"));
    // The button is left out for a user without the permission, not just disabled, so the lookup
    // finds nothing.
    EXPECT_FALSE(find_button(tech.crm().editor(), QStringLiteral("Квитанция")));
    EXPECT_TRUE(find_button(tech.crm().editor(), QStringLiteral("Сохранить ремонт")));
    // A card without a stored order has nothing to print, so the button is there and answers with
    // a message.
    admin.crm().editor()->load_editor(std::nullopt);
    click(admin.crm().editor(), QStringLiteral("Квитанция"));
    EXPECT_EQ(admin.prompter.last(), "Сначала сохраните ремонт.");
}

TEST(RepairEditorUi, SuggestionListFollowsTheTextAndTypingGoesOn) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    h.db().exec(
        "INSERT INTO customers(full_name, phone, created_at) VALUES('Иванов Пётр', '+7 1', ''), "
        "('Иванова Анна', '+7 2', '')");
    h.crm().show();
    h.crm().new_repair();
    // Each suggesting field has its own list, which is asked for by its combo box.
    SuggestionListWidget* list = e.suggestion_list(e.e_customer_name);
    ASSERT_TRUE(list);
    QLineEdit* field = e.e_customer_name->lineEdit();
    type_text(field, QStringLiteral("Ив"));
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->suggestions(), (QStringList{"Иванов Пётр — +7 1", "Иванова Анна — +7 2"}));
    EXPECT_EQ(list->current_row(), -1);  // nothing is marked until an arrow key marks it
    // The keys reach the field below the open list.
    type_text(field, QStringLiteral("анова"));
    EXPECT_EQ(e.e_customer_name->currentText(), "Иванова");
    EXPECT_EQ(list->suggestions(), QStringList{"Иванова Анна — +7 2"});
    // Text that matches nobody closes the list instead of keeping the old matches.
    type_text(field, QStringLiteral("щ"));
    EXPECT_FALSE(list->isVisible());
    press_key(field, Qt::Key_Backspace);
    EXPECT_TRUE(list->isVisible());
    // Escape closes the list and leaves the text alone, so it does not act as a cancel of what was
    // typed.
    press_key(field, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(e.e_customer_name->currentText(), "Иванова");
    // Shorter than the shortest text that is looked up: closed.
    type_text(field, QStringLiteral("ы"));
    EXPECT_TRUE(list->isHidden());
    // One letter is set from code and the typed second one makes "Ив", which is long enough for a
    // lookup. Backspace goes back to one letter, and the list must close again.
    e.e_customer_name->setEditText(QStringLiteral("И"));
    type_text(field, QStringLiteral("в"));
    EXPECT_TRUE(list->isVisible());
    press_key(field, Qt::Key_Backspace);
    EXPECT_FALSE(list->isVisible());
}

TEST(RepairEditorUi, ChoosingASuggestionWithTheArrowsAndEnterKeepsTheChoice) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    h.db().exec(
        "INSERT INTO customers(full_name, phone, created_at) VALUES('Иванов Пётр', '+7 1', ''), "
        "('Иванова Анна', '+7 2', '')");
    h.crm().show();
    h.crm().new_repair();
    QLineEdit* field = e.e_customer_name->lineEdit();
    SuggestionListWidget* list = e.suggestion_list(e.e_customer_name);
    type_text(field, QStringLiteral("Ив"));
    ASSERT_TRUE(list->isVisible());
    // The mark starts at -1 with two entries in the list. Down gives 0, Down gives 1, the third
    // Down stays at 1, Up gives 0 and the last Down gives 1.
    press_key(field, Qt::Key_Down);
    press_key(field, Qt::Key_Down);
    press_key(field, Qt::Key_Down);  // stays on the last
    press_key(field, Qt::Key_Up);
    press_key(field, Qt::Key_Down);
    EXPECT_EQ(list->current_row(), 1);
    press_key(field, Qt::Key_Return);  // the release reaches the field too: it is no typing
    // Rows and ids differ by one here: the marked row 1 is the second customer inserted, with id
    // 2.
    EXPECT_EQ(e.selected_customer_id(), 2);
    EXPECT_EQ(e.e_customer_name->currentText(), "Иванова Анна");
    EXPECT_EQ(e.e_customer_phone->currentText(), "+7 2");
    EXPECT_FALSE(list->isVisible());
    // The next key in the field is typing again.
    press_key(field, Qt::Key_End);
    EXPECT_FALSE(e.selected_customer_id());

    // A click on a model suggestion takes it as a choice from the box's list does.
    h.db().exec("INSERT INTO device_models(device_type_id, brand, model) VALUES(1, 'Acer', 'Aspire 5')");
    SuggestionListWidget* models = e.suggestion_list(e.e_model);
    type_text(e.e_model->lineEdit(), QStringLiteral("Asp"));
    ASSERT_TRUE(models->isVisible());
    // take(0) does what a click on the first entry does, so the brand must be filled in along with
    // the model.
    models->take(0);
    EXPECT_EQ(e.e_model->currentText(), "Aspire 5");
    EXPECT_EQ(e.e_brand->text(), "Acer");
    EXPECT_FALSE(models->isVisible());
}

TEST(RepairEditorUi, LeavingTheFieldClosesItsSuggestions) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    new_order_on_screen_with_customer(h);
    type_text(e.e_customer_name->lineEdit(), QStringLiteral("Ив"));
    SuggestionListWidget* list = e.suggestion_list(e.e_customer_name);
    ASSERT_TRUE(list->isVisible());
    // The focus moves as it does with a mouse click. The list must close by itself and must not
    // keep or pull back the focus.
    e.e_customer_phone->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), e.e_customer_phone);
    EXPECT_EQ(e.e_customer_name->currentText(), "Ив");
}

TEST(RepairEditorUi, CustomerSuggestionsTypedRightAfterSignInOpenOnceTheCustomersAreRead) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    new_order_on_screen_with_customer(h);
    // The second connection takes an exclusive lock on the same database file. It holds back the
    // reading of the customers until the COMMIT below, so the test decides when they become
    // available.
    OtherConnection holder(h.tdb.path());
    ASSERT_EQ(holder.run("BEGIN EXCLUSIVE"), SQLITE_OK);
    // What was read before is dropped and the reading starts afresh, which gives the state just
    // after signing in. The lock has to be held already, or the reading could finish before the
    // typing.
    h.db().search_mirror().invalidate();
    h.db().search_mirror().start_loading(h.db().path());

    type_text(e.e_customer_name->lineEdit(), QStringLiteral("Ив"));
    SuggestionListWidget* list = e.suggestion_list(e.e_customer_name);
    EXPECT_EQ(e.e_customer_name->currentText(), "Ив");
    // The event loop runs for a moment, so a list that opened too early would have had time to
    // show.
    QTest::qWait(60);
    EXPECT_FALSE(list->isVisible());

    ASSERT_EQ(holder.run("COMMIT"), SQLITE_OK);
    // No further key is pressed: the list must open on its own for the text already in the field.
    // The wait ends as soon as it is visible, and 5 seconds is the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    EXPECT_EQ(e.e_customer_name->currentText(), "Ив");
}

TEST(RepairEditorUi, UnsavedChangesAskBeforeTheWindowClosesOrTheUserSignsOut) {
    const QString question = QStringLiteral("В карточке заказа есть несохранённые изменения. Закрыть без сохранения?");
    UiHarness h;
    RepairEditorPage& e = editor(h);
    h.crm().show();
    EXPECT_FALSE(e.has_unsaved_changes());  // never loaded
    h.crm().new_repair();
    EXPECT_FALSE(e.has_unsaved_changes());  // the proposed ticket and date are no changes
    type_text(e.e_issue, QStringLiteral("Не включается"));
    ASSERT_TRUE(e.has_unsaved_changes());

    // The queued false stands for the answer «Нет». It has to be queued again before the second
    // attempt, as each question uses up one answer.
    h.prompter.answers = {false};
    EXPECT_FALSE(h.crm().close());
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Ask), QStringList{question});
    EXPECT_TRUE(h.crm().isVisible());
    // A refused close must stop before the database is closed, since the user goes on working in
    // the same window.
    EXPECT_TRUE(h.db().is_open());
    EXPECT_EQ(e.e_issue->toPlainText(), "Не включается");
    h.prompter.answers = {false};
    h.crm().switch_user();
    EXPECT_TRUE(h.crm().isVisible()) << "\"Нет\" keeps the window and the form";

    // Saved, the form holds nothing to lose.
    type_text(e.e_customer_name->lineEdit(), QStringLiteral("Орлова"));
    type_text(e.e_customer_phone->lineEdit(), QStringLiteral("+7 5"));
    type_text(e.e_model->lineEdit(), QStringLiteral("X1"));
    e.save_repair();
    ASSERT_EQ(h.db().scalar("SELECT COUNT(*) FROM repairs").toInt(), 1) << h.prompter.last().toStdString();
    EXPECT_FALSE(e.has_unsaved_changes());
    // Clears the questions recorded so far, so the list compared at the end holds just the one
    // from the last sign-out.
    h.prompter.clear();

    e.load_editor(h.db().scalar("SELECT id FROM repairs").toLongLong());
    style::set_field_text(e.e_brand, QStringLiteral("Apple"));
    // With «Да» the changed brand is given up and the window goes away. The loaded order is
    // changed first, because a card that was just opened would raise no question.
    h.prompter.answers = {true};
    h.crm().switch_user();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Ask), QStringList{question});
    EXPECT_FALSE(h.crm().isVisible());
}

TEST(RepairEditorUi, UnsavedChangesAskBeforeTheCardIsLeftForAnotherPage) {
    const QString question = QStringLiteral("В карточке заказа есть несохранённые изменения. Закрыть без сохранения?");
    UiHarness h;
    RepairEditorPage& e = editor(h);
    h.crm().show();
    h.crm().new_repair();
    click(&e, QStringLiteral("← К списку"));  // nothing typed: no question
    EXPECT_EQ(h.crm().current_page(), "repairs");
    EXPECT_TRUE(h.prompter.texts(FakePrompter::Kind::Ask).isEmpty());

    h.crm().new_repair();
    type_text(e.e_issue, QStringLiteral("Не включается"));
    // Two refusals are queued, one for the button on the card and one for the entry in the
    // navigation; both ways out must ask.
    h.prompter.answers = {false, false};
    click(&e, QStringLiteral("← К списку"));
    h.crm().nav_entry(QStringLiteral("customers"))->click();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Ask), (QStringList{question, question}));
    EXPECT_EQ(h.crm().current_page(), "repair_editor") << "\"Нет\" keeps the card and what was typed";
    EXPECT_EQ(e.e_issue->toPlainText(), "Не включается");

    h.prompter.clear();
    h.prompter.answers = {true};
    h.crm().nav_entry(QStringLiteral("customers"))->click();
    EXPECT_EQ(h.crm().current_page(), "customers");
    EXPECT_FALSE(e.has_unsaved_changes()) << "given up once, not asked about again";
    // No answer is queued for this close. The card was given up with the page change, so the list
    // of questions must still hold a single one.
    EXPECT_TRUE(h.crm().close());
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Ask), QStringList{question});
}

TEST(RepairEditorUi, LongTextsShowTheirBeginningAfterLoading) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    OrderForm f = intake_form(h.db().next_ticket());
    f.customer_name = QStringLiteral("Константинопольская-Преображенская Александра Владимировна");
    const SaveResult r = OrderSaver(h.db(), h.tdb.clock, h.user).save(f, {});
    ASSERT_TRUE(r.ok());
    h.crm().show();
    e.load_editor(r.repair_id);
    EXPECT_EQ(e.e_customer_name->currentText(), f.customer_name);
    // A line edit scrolls to keep its cursor in view. With the cursor at the end of a name this
    // long, the field would show the last part and hide the surname.
    EXPECT_EQ(e.e_customer_name->lineEdit()->cursorPosition(), 0);
}

TEST(RepairEditorUi, IntakeWithTheKeyboardAlone) {
    UiHarness h;
    RepairEditorPage& e = editor(h);
    h.crm().show();
    h.crm().activateWindow();
    QApplication::setActiveWindow(&h.crm());
    h.crm().new_repair();
    QApplication::processEvents();
    // The focus widget is looked up anew on each call, because every Tab moves it. A pointer taken
    // once would keep typing into the first field.
    auto type_here = [](const QString& text) { type_text(QApplication::focusWidget(), text); };
    auto tab = [] { press_key(QApplication::focusWidget(), Qt::Key_Tab); };
    // An editable combo box has the focus itself and hands the keys to its line edit.
    ASSERT_EQ(QApplication::focusWidget(), e.e_customer_name);
    type_here(QStringLiteral("Орлова Мария"));
    tab();
    type_here(QStringLiteral("+7 999 000-11-22"));
    tab();  // e-mail
    tab();  // type
    tab();  // brand
    type_here(QStringLiteral("Apple"));
    tab();
    // The focus is checked after each run of Tabs, so a field added to or moved in the tab order
    // fails here and not later as a text stored in the wrong column.
    ASSERT_EQ(QApplication::focusWidget(), e.e_model);
    type_here(QStringLiteral("MacBook Air"));
    for (int i = 0; i < 6; ++i) tab();  // serial, IMEI, accessories, appearance, template, complaint
    ASSERT_EQ(QApplication::focusWidget(), e.e_issue);
    type_here(QStringLiteral("Не включается"));
    // The save is also started from the keyboard, by Ctrl+S in the complaint field, so no step of
    // the intake needs the mouse.
    press_key(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    // Joining the two tables shows that the order was stored and that it points at the customer
    // with the typed phone.
    const auto r =
        h.db().one("SELECT r.model, r.brand, c.phone FROM repairs r JOIN customers c ON c.id = r.customer_id");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(u"model"), "MacBook Air");
    EXPECT_EQ(r->text(u"phone"), "+7 999 000-11-22");
}
