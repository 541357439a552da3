// The documents as the editor and the order list produce them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "orders/handover_dialog.h"
#include "orders/order_fixture.h"
#include "orders/order_list_page.h"
#include "orders/repair_editor_page.h"
#include "shell/crm_window.h"
#include "support/ui_harness.h"

namespace {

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
    for (const char* text : {"Квитанция", "Акт приёма-передачи", "Гарантийный талон", "Акт работ"})
        find_button(&e, QString::fromUtf8(text))->click();
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    EXPECT_EQ(opened(h), (QStringList{"ZT-0001_receipt.pdf", "ZT-0001_act.pdf", "ZT-0001_act.pdf", "ZT-0001_act.pdf"}));
}

TEST(OrderDocumentsUi, FirstSaveOpensTheReceiptAndALaterSaveNothing) {
    UiHarness h;
    RepairEditorPage& e = *h.crm().editor();
    h.crm().new_repair();
    type_text(e.e_customer_name->lineEdit(), QStringLiteral("Смирнова Анна"));
    type_text(e.e_customer_phone->lineEdit(), QStringLiteral("+7 912 345-67-89"));
    type_text(e.e_model->lineEdit(), QStringLiteral("IdeaPad"));
    e.e_issue->setPlainText(QStringLiteral("Не включается"));
    find_button(&e, QStringLiteral("Сохранить ремонт"))->click();
    EXPECT_TRUE(h.prompter.messages.empty()) << h.prompter.last().toStdString();
    EXPECT_EQ(opened(h), QStringList{"ZT-0001_receipt.pdf"});
    find_button(&e, QStringLiteral("Сохранить ремонт"))->click();
    EXPECT_EQ(h.desktop.started.size(), 1u);
}

TEST(OrderDocumentsUi, HandOverInTheEditorOpensTheAct) {
    UiHarness h;
    const qint64 id = stored_order(h);
    RepairEditorPage& e = *h.crm().editor();
    e.load_editor(id);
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
    list.refresh_repairs();
    list.table()->selectRow(0);
    list.set_handover_confirmation(
        [](const HandoverInfo&, QWidget*) { return std::optional<QString>(QStringLiteral("Наличные")); });
    list.status_box()->setCurrentText(QStringLiteral("Готов"));
    find_button(&list, QStringLiteral("Сменить статус"))->click();
    EXPECT_TRUE(h.desktop.started.empty());
    list.table()->selectRow(0);
    list.status_box()->setCurrentText(QStringLiteral("Выдан"));
    find_button(&list, QStringLiteral("Сменить статус"))->click();
    EXPECT_EQ(repair_row(h.db(), id).text(u"status"), "Выдан");
    EXPECT_EQ(opened(h), QStringList{"ZT-0001_act.pdf"});
}

TEST(OrderDocumentsUi, FailureShowsTheReason) {
    UiHarness h;
    h.crm().open_order_document(4242, QStringLiteral("act"));
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_EQ(h.prompter.messages[0].kind, FakePrompter::Kind::Error);
    EXPECT_EQ(h.prompter.last(), "Не удалось открыть документ: заказ не найден");
    EXPECT_TRUE(h.desktop.started.empty());
}
