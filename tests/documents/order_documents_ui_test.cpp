// The documents as the editor and the order list produce them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "app/crm_window.h"
#include "orders/device_history_widget.h"
#include "orders/handover_dialog.h"
#include "orders/order_fixture.h"
#include "orders/order_list_model.h"
#include "orders/order_list_page.h"
#include "orders/repair_editor_page.h"
#include "support/ui_harness.h"

namespace {

// Saves a fully paid order of 1500 straight through OrderSaver, without touching a page, and
// returns its repair id. On a fresh harness the first call yields ticket ZT-0001 and the second
// ZT-0002, which is why the tests can name the PDF files outright.
qint64 stored_order(UiHarness& h) {
    OrderForm f = intake_form(h.db().next_ticket());
    f.gross = QStringLiteral("1500");
    f.paid_amount = QStringLiteral("1500");
    const SaveResult r = OrderSaver(h.db(), h.tdb.clock, h.user).save(f, {});
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
    return r.repair_id;
}

// The file names handed to xdg-open, in order.
QStringList opened(const UiHarness& h) {
    // The list covers every program started since the harness was built, so a test that opens one
    // document must find exactly one name. Each path is also checked to exist and to lie directly
    // in the documents folder, so a wrong folder fails here even when the file name is right.
    QStringList out;
    for (const auto& [program, args] : h.desktop.started) {
        EXPECT_EQ(program, "xdg-open");
        EXPECT_EQ(args.size(), 1);
        EXPECT_TRUE(QFileInfo::exists(args.value(0))) << args.value(0).toStdString();
        EXPECT_EQ(QFileInfo(args.value(0)).absolutePath(), QDir(h.tdb.dir()).filePath("documents"));
        out << QFileInfo(args.value(0)).fileName();
    }
    return out;
}

// Queues an answer for the next dialog, so it has to be called before the click that raises the
// dialog. The handler presses the payment button itself instead of returning a result, so the
// dialog's own button has to exist and work.
void confirm_handover(UiHarness& h) {
    h.prompter.dialog_handlers.push_back(
        [](QDialog& d) { find_button(&d, QStringLiteral("Подтвердить оплату"))->click(); });
}

}  // namespace

TEST(OrderDocumentsUi, EditorButtonsOpenTheirDocuments) {
    UiHarness h;
    const qint64 id = stored_order(h);
    RepairEditorPage& e = *h.crm().editor();
    e.load_editor(id);
    // The clicks run in the same order as the expected names below: receipt, handover, warranty,
    // act. Swapping two captions here would fail the comparison even though the same four files
    // were opened.
    for (const char* text : {"Квитанция", "Акт приёма-передачи", "Гарантийный талон", "Акт работ"})
        find_button(&e, QString::fromUtf8(text))->click();
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    EXPECT_EQ(opened(h),
              (QStringList{"ZT-0001_receipt.pdf", "ZT-0001_handover.pdf", "ZT-0001_warranty.pdf", "ZT-0001_act.pdf"}));
}

TEST(OrderDocumentsUi, FirstSaveOpensTheReceiptAndALaterSaveNothing) {
    UiHarness h;
    RepairEditorPage& e = *h.crm().editor();
    h.crm().new_repair();
    // Customer, phone and model are editable combo boxes, so the text goes into their inner line
    // edits.
    type_text(e.e_customer_name->lineEdit(), QStringLiteral("Смирнова Анна"));
    type_text(e.e_customer_phone->lineEdit(), QStringLiteral("+7 912 345-67-89"));
    type_text(e.e_model->lineEdit(), QStringLiteral("IdeaPad"));
    e.e_issue->setPlainText(QStringLiteral("Не включается"));
    find_button(&e, QStringLiteral("Сохранить ремонт"))->click();
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    EXPECT_EQ(opened(h), QStringList{"ZT-0001_receipt.pdf"});
    find_button(&e, QStringLiteral("Сохранить ремонт"))->click();
    // The count is cumulative: still 1 means the second save started no program.
    EXPECT_EQ(h.desktop.started.size(), 1u);
}

TEST(OrderDocumentsUi, HandOverInTheEditorOpensTheAct) {
    UiHarness h;
    const qint64 id = stored_order(h);
    RepairEditorPage& e = *h.crm().editor();
    e.load_editor(id);
    // The status alone does not open anything; the act follows from the save, once the payment
    // dialog has been confirmed.
    e.e_status->setCurrentText(QStringLiteral("Выдан"));
    confirm_handover(h);
    find_button(&e, QStringLiteral("Сохранить ремонт"))->click();
    EXPECT_EQ(repair_row(h.db(), id).text(u"status"), "Выдан");
    EXPECT_EQ(opened(h), QStringList{"ZT-0001_act.pdf"});
    // Saving the handed-over order again is no new hand-over.
    e.load_editor(id);
    find_button(&e, QStringLiteral("Сохранить ремонт"))->click();
    EXPECT_EQ(h.desktop.started.size(), 1u);
}

TEST(OrderDocumentsUi, HandOverInTheListOpensTheAct) {
    UiHarness h;
    const qint64 id = stored_order(h);
    OrderListPage& list = *h.crm().order_list();
    // The order was stored behind the page's back, so the list must be reloaded before row 0
    // exists to be selected.
    list.refresh_repairs();
    list.table()->selectRow(0);
    // Stands in for the hand-over dialog: the function answers at once with cash as the payment
    // method, so no dialog handler is queued in this test.
    list.set_handover_confirmation(
        [](const HandoverInfo&, QWidget*) { return std::optional<QString>(QStringLiteral("Наличные")); });
    list.status_box()->setCurrentText(QStringLiteral("Готов"));
    // A change to a status other than the hand-over opens no document, which the empty list of
    // started programs shows.
    find_button(&list, QStringLiteral("Сменить статус"))->click();
    EXPECT_TRUE(h.desktop.started.empty());
    // Selected anew, so the second change does not rely on the selection outliving the first.
    list.table()->selectRow(0);
    list.status_box()->setCurrentText(QStringLiteral("Выдан"));
    find_button(&list, QStringLiteral("Сменить статус"))->click();
    EXPECT_EQ(repair_row(h.db(), id).text(u"status"), "Выдан");
    EXPECT_EQ(opened(h), QStringList{"ZT-0001_act.pdf"});
}

TEST(OrderDocumentsUi, FailureShowsTheReason) {
    UiHarness h;
    // No order with this id exists in the fresh database. The message joins a fixed beginning with
    // the reason given by the document code, and nothing is started.
    h.crm().open_order_document(4242, QStringLiteral("act"));
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_EQ(h.prompter.messages[0].kind, FakePrompter::Kind::Error);
    EXPECT_EQ(h.prompter.last(), "Не удалось открыть документ: заказ не найден");
    EXPECT_TRUE(h.desktop.started.empty());
}

TEST(OrderDocumentsUi, LabelButtonOpensTheDeviceLabel) {
    UiHarness h;
    RepairEditorPage& e = *h.crm().editor();
    // An editor without an id holds an order not yet stored, so there is nothing a label could
    // refer to.
    e.load_editor(std::nullopt);
    find_button(&e, QStringLiteral("Наклейка"))->click();
    EXPECT_EQ(h.prompter.last(), "Сначала сохраните ремонт.");
    e.load_editor(stored_order(h));
    find_button(&e, QStringLiteral("Наклейка"))->click();
    EXPECT_EQ(opened(h), QStringList{"ZT-0001_label.pdf"});
    // A second harness signed in with the tech role: its editor has no label button at all, so the
    // lookup yields null.
    UiHarness tech(QStringLiteral("master"), QStringLiteral("tech"));
    EXPECT_FALSE(find_button(tech.crm().editor(), QStringLiteral("Наклейка")));
}

TEST(OrderDocumentsUi, ScannedCodeInTheSearchOpensTheOrder) {
    UiHarness h;
    stored_order(h);
    const qint64 id = stored_order(h);
    OrderListPage& list = *h.crm().order_list();
    h.crm().show_page(QStringLiteral("repairs"));
    QLineEdit* search = list.search_field();
    // The same text that the QR code on the documents holds, with blanks around it that must not
    // prevent recognition. Ticket and id both name the second order.
    type_text(search, QString("  Zentaro CRM | Order ZT-0002 | ID %1 ").arg(id));
    press_key(search, Qt::Key_Return);
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    EXPECT_EQ(h.crm().current_page(), "repair_editor");
    EXPECT_EQ(h.crm().editor()->current_repair_id(), id);
    EXPECT_TRUE(search->text().isEmpty());
    // Both orders are still listed, so the scanned text did not stay behind as a filter.
    EXPECT_EQ(list.model()->rowCount(), 2);

    // A code whose ticket does not belong to the id: the warning, the search cleared.
    h.crm().show_page(QStringLiteral("repairs"));
    type_text(search, QString("Zentaro CRM | Order ZT-0001 | ID %1").arg(id));
    press_key(search, Qt::Key_Return);
    EXPECT_EQ(h.prompter.last(), "Заказ из QR-кода не найден.");
    EXPECT_EQ(h.crm().current_page(), "repairs");
    EXPECT_TRUE(search->text().isEmpty());

    // Any other text stays a search.
    h.prompter.clear();
    type_text(search, QStringLiteral("ZT-0002"));
    press_key(search, Qt::Key_Return);
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_EQ(h.crm().current_page(), "repairs");
    EXPECT_EQ(search->text(), "ZT-0002");
    EXPECT_EQ(list.model()->rowCount(), 1);
}

TEST(OrderDocumentsUi, EditorListsTheDeviceHistoryWithLinks) {
    UiHarness h;
    OrderForm f = intake_form(QStringLiteral("ZT-0001"));
    f.serial_no = QStringLiteral("SN-77");
    f.received_at = QStringLiteral("2026-03-01");
    const qint64 old_id = OrderSaver(h.db(), h.tdb.clock, h.user).save(f, {}).repair_id;
    f = intake_form(QStringLiteral("ZT-0002"));
    // The trailing blank must not hide that this is the same device as SN-77.
    f.serial_no = QStringLiteral("SN-77 ");
    const qint64 new_id = OrderSaver(h.db(), h.tdb.clock, h.user).save(f, {}).repair_id;
    RepairEditorPage& e = *h.crm().editor();
    e.load_editor(new_id);
    DeviceHistoryWidget* line = e.device_history();
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->toolTip(), "Этот аппарат уже был в ремонте: ZT-0001 (2026-03-01, Новый)");
    // The link target is the bare order id, the same value that linkActivated passes below.
    EXPECT_TRUE(line->text().contains(QString("<a href=\"%1\"").arg(old_id)));
    // Typed changes are not dropped without asking.
    type_text(e.e_appearance, QStringLiteral("Скол"));
    // No answer is queued, so the question counts as declined and the editor stays on the new
    // order.
    emit line->linkActivated(QString::number(old_id));
    EXPECT_EQ(h.prompter.last(), "В карточке заказа есть несохранённые изменения. Закрыть без сохранения?");
    EXPECT_EQ(e.current_repair_id(), new_id);
    h.prompter.answers.push_back(true);
    emit line->linkActivated(QString::number(old_id));
    EXPECT_EQ(e.current_repair_id(), old_id);
    // The history works both ways: seen from the older order, it names the later one.
    EXPECT_EQ(line->toolTip(), "Этот аппарат уже был в ремонте: ZT-0002 (2026-12-20, Новый)");
    // A new order learns of the device when its serial number is typed.
    e.load_editor(std::nullopt);
    EXPECT_TRUE(line->isHidden());
    type_text(e.e_serial, QStringLiteral("SN-77"));
    // Typing alone does not finish the edit, since no Enter or focus change happens here, so the
    // signal is sent by hand.
    emit e.e_serial->editingFinished();
    EXPECT_FALSE(line->isHidden());
    // The unsaved order is neither of the two stored ones, so both are listed.
    EXPECT_TRUE(line->toolTip().contains("ZT-0001") && line->toolTip().contains("ZT-0002"));
    e.e_serial->clear();
    emit e.e_serial->editingFinished();
    EXPECT_TRUE(line->isHidden());
}
