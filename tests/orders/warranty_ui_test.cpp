/*
 * Drives the order editor page through a warranty claim, with a test database and a clock the
 * tests can move. An order is stored and handed over through OrderSaver, the clock is moved to the
 * last covered day or the day after it, and only then is the order loaded, since what the header
 * and the button show depends on the date. While the warranty runs, the button opens a prefilled
 * new order that is tied to the first one when saved; afterwards the button is disabled and names
 * the end date.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "order_fixture.h"
#include "orders/device_history_widget.h"
#include "orders/repair_editor_page.h"
#include "app/crm_window.h"
#include "support/ui_harness.h"

namespace {

// An order handed over now (2026-12-20) with a 30-day warranty: covered up to 19.01.2027.
qint64 handed_over(UiHarness& h) {
    // Two saves are needed: the first stores the order, and its id and stored state go back into
    // the form so that the second one hands over the same order.
    OrderForm f = intake_form(QStringLiteral("ZT-0001"));
    f.serial_no = QStringLiteral("SN-42");
    f.imei = QStringLiteral("356938035643809");
    OrderSaver saver(h.db(), h.tdb.clock, h.user);
    SaveResult r = saver.save(f, {});
    EXPECT_TRUE(r.ok());
    f.repair_id = r.repair_id;
    f.loaded = r.stored;
    f.status = QStringLiteral("Выдан");
    f.warranty_days = QStringLiteral("30");
    // The callback answers the handover with a payment method. The first save hands nothing over
    // and gets by with an empty callback.
    r = saver.save(f, [](const HandoverInfo&) { return std::optional<QString>(QStringLiteral("Наличные")); });
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
    return r.repair_id;
}

TEST(WarrantyUi, UnderWarrantyTheHeaderSaysUntilWhenAndTheButtonStartsTheRepair) {
    UiHarness h;
    const qint64 original = handed_over(h);
    // From 20 December, 11 days reach 31 December and the other 19 end on 19 January, which still
    // counts as covered.
    h.tdb.clock.advance(30 * 86400);  // 2027-01-19: the last day covered
    RepairEditorPage& e = *h.crm().editor();
    e.load_editor(original);
    // isHidden() reads the widget's own hidden flag, so the result does not depend on the window
    // being on screen.
    EXPECT_FALSE(e.warranty_label()->isHidden());
    EXPECT_EQ(e.warranty_label()->text(), "На гарантии до 19.01.2027");
    ASSERT_TRUE(e.warranty_button());
    EXPECT_TRUE(e.warranty_button()->isEnabled());
    EXPECT_EQ(e.warranty_button()->text(), "Гарантийный ремонт");
    EXPECT_TRUE(e.warranty_origin_link()->isHidden());

    e.warranty_button()->click();
    // No id yet: the click opened a new order that is still to be saved.
    EXPECT_FALSE(e.current_repair_id());
    EXPECT_EQ(e.warranty_of(), original);
    EXPECT_EQ(e.e_customer_name->currentText(), "Иванов Иван");
    EXPECT_EQ(e.e_customer_phone->currentText(), "+7 900 111-22-33");
    EXPECT_EQ(e.e_type->currentText(), "Ноутбук");
    EXPECT_EQ(e.e_brand->text(), "Lenovo");
    EXPECT_EQ(e.e_model->currentText(), "IdeaPad");
    EXPECT_EQ(e.e_serial->text(), "SN-42");
    EXPECT_EQ(e.e_imei->text(), "356938035643809");
    EXPECT_EQ(e.e_issue->toPlainText(), "");
    EXPECT_EQ(e.e_notes->toPlainText(), "Гарантийный ремонт по заказу ZT-0001");
    EXPECT_EQ(e.title_label()->text(), "Новый гарантийный ремонт");
    EXPECT_FALSE(e.warranty_origin_link()->isHidden());
    EXPECT_EQ(e.warranty_origin_link()->text(), "Гарантийный ремонт по заказу ZT-0001");
    EXPECT_TRUE(e.warranty_label()->isHidden());
    // The device's earlier order is listed with its warranty.
    EXPECT_TRUE(e.device_history()->toolTip().contains("ZT-0001 (2026-12-20, Выдан, На гарантии до 19.01.2027)"))
        << e.device_history()->toolTip().toStdString();
    // The prefilled values are the form's starting point and do not count as edits.
    EXPECT_FALSE(e.has_unsaved_changes());

    e.e_issue->setPlainText(QStringLiteral("Снова не включается"));
    e.save_repair();
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    ASSERT_TRUE(e.current_repair_id());
    const qint64 repair = *e.current_repair_id();
    EXPECT_NE(repair, original);
    EXPECT_EQ(h.db().scalar("SELECT original_id FROM warranty_repairs WHERE repair_id = ?", {repair}).toLongLong(),
              original);
    EXPECT_EQ(h.db().scalar("SELECT customer_id FROM repairs WHERE id = ?", {repair}),
              h.db().scalar("SELECT customer_id FROM repairs WHERE id = ?", {original}));
    // The repair must reuse the stored customer, not add a second one with the same name and
    // phone.
    EXPECT_EQ(h.db().scalar("SELECT COUNT(*) FROM customers").toLongLong(), 1);
    // The receipt opened after the first save.
    ASSERT_FALSE(h.desktop.started.empty());
    EXPECT_TRUE(h.desktop.started.back().second.first().endsWith("_receipt.pdf"));

    // The link back opens the original order.
    e.load_editor(repair);
    EXPECT_FALSE(e.warranty_origin_link()->isHidden());
    e.warranty_origin_link()->click();
    EXPECT_EQ(e.current_repair_id(), original);
}

TEST(WarrantyUi, PastTheWarrantyTheButtonIsOffAndSaysUntilWhenItRan) {
    UiHarness h;
    const qint64 original = handed_over(h);
    h.tdb.clock.advance(31 * 86400);  // 2027-01-20
    RepairEditorPage& e = *h.crm().editor();
    e.load_editor(original);
    EXPECT_TRUE(e.warranty_label()->isHidden());
    ASSERT_TRUE(e.warranty_button());
    EXPECT_FALSE(e.warranty_button()->isHidden());
    EXPECT_FALSE(e.warranty_button()->isEnabled());
    EXPECT_EQ(e.warranty_button()->text(), "Гарантия действовала до 19.01.2027");
    // click() does nothing on a disabled button, so the method is called directly to reach its own
    // refusal.
    e.start_warranty_repair();
    EXPECT_EQ(h.prompter.last(), "Гарантия действовала до 19.01.2027.");
    EXPECT_EQ(e.current_repair_id(), original);

    // An order not handed over has no warranty button at all.
    OrderForm f = intake_form(QStringLiteral("ZT-0002"));
    // Warranty days alone do not bring up the button: this order has 30 of them but was not handed
    // over.
    f.warranty_days = QStringLiteral("30");
    const SaveResult r = OrderSaver(h.db(), h.tdb.clock, h.user).save(f, {});
    e.load_editor(r.repair_id);
    EXPECT_TRUE(e.warranty_button()->isHidden());
    EXPECT_TRUE(e.warranty_label()->isHidden());
}

}  // namespace
