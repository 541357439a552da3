/*
 * Carries out the editor's commands, checking a right or a saved id where one is needed before
 * handing over to navigation, a dialog or OrderSaver. A save copies its result back into the
 * page's members and takes a fresh snapshot, so the form counts as unchanged again. The payment
 * dialog writes into form fields and into two members that have no field, and the next save
 * collects both.
 */
#include "orders/repair_editor_page.h"

#include <QLineEdit>

#include "common/app_context.h"
#include "common/formats.h"
#include "kit/navigation.h"
#include "kit/style.h"
#include "orders/change_history.h"
#include "orders/handover_dialog.h"
#include "orders/history_window.h"
#include "orders/order_lines.h"
#include "orders/order_saver.h"
#include "orders/payment_dialog.h"
#include "reference/customers_page.h"

// The editor's buttons: back to the list, media, documents, save, payment and history.

void RepairEditorPage::back_to_list() {
    if (!ctx_.can(QStringLiteral("repairs.view"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права просматривать ремонты."));
        return;
    }
    // A false answer means the editor is not to be left, so the page stays.
    if (!nav_.leave_editor()) return;
    nav_.show_page(QStringLiteral("repairs"));
}

void RepairEditorPage::open_customer_card() {
    // The customer held by the form comes first; the loaded row's customer_id is the fallback.
    std::optional<qint64> id = selected_customer_id_;
    if (!id && !loaded_order_.is_null(u"customer_id")) id = loaded_order_.integer(u"customer_id");
    if (!id) {
        ctx_.prompter.info(QStringLiteral("У заказа ещё нет сохранённого клиента."));
        return;
    }
    nav_.open_customer(*id);
}

void RepairEditorPage::attach_media() { media_->attach_media(); }

void RepairEditorPage::print_repair_document(const QString& kind) {
    if (!current_repair_id_) {
        ctx_.prompter.info(QStringLiteral("Сначала сохраните ремонт."));
        return;
    }
    nav_.open_order_document(*current_repair_id_, kind);
}
void RepairEditorPage::save_repair() {
    OrderSaver saver(ctx_.db, ctx_.clock, ctx_.user);
    const SaveResult r = saver.save(
        collect_form(),
        [this](const HandoverInfo& info) { return confirm_issue_payment(ctx_, info, nav_.host_window()); },
        [this](const QString& question) { return ctx_.prompter.ask_yes_no_cancel(question); });
    // Only Saved gets past this switch. The other kinds return before a member changes, so the
    // typed texts and the old snapshot remain.
    switch (r.kind) {
        case SaveResult::Kind::Refused:
            ctx_.prompter.warning(r.message);
            return;
        case SaveResult::Kind::Failed:
            ctx_.prompter.error(r.message);
            return;
        case SaveResult::Kind::Cancelled:
            return;
        case SaveResult::Kind::Saved:
            break;
    }
    // Without the new id the next collect_form() would describe a new order again.
    current_repair_id_ = r.repair_id;
    loaded_order_ = r.stored;
    selected_customer_id_ = r.customer_id;
    editor_payment_method_ = r.payment_method;
    // The hand-over raised the stored paid amount; the form must not carry the old one into
    // the next save.
    if (r.issued) style::set_field_text(e_paid, r.paid_amount);
    // Has to follow the update of the paid field and payment method, or has_unsaved_changes()
    // would report the save's own changes.
    loaded_snapshot_ = form_snapshot();
    refresh_warranty_header();

    // The pages showing what the save changed were told by its commit.
    if (ctx_.can(QStringLiteral("repairs.view"))) nav_.show_page(QStringLiteral("repairs"));
    // An order created and issued in one save opens both documents, the receipt first.
    if (r.created) nav_.open_order_document(r.repair_id, QStringLiteral("receipt"));
    if (r.issued) nav_.open_order_document(r.repair_id, QStringLiteral("act"));
}

void RepairEditorPage::payment_dialog() {
    PaymentDialog::Initial init;
    // With lines, their total is the cost before discount; without lines, the typed cost is taken.
    init.gross = lines_->editor_items().empty()
                     ? PaymentDialog::initial_text(e_final->text())
                     : PaymentDialog::initial_text(OrderLines::total(lines_->editor_items()));
    init.discount = PaymentDialog::initial_text(e_discount->text());
    init.prepayment = PaymentDialog::initial_text(editor_prepayment_);
    init.paid = PaymentDialog::initial_text(e_paid->text());
    init.payment_method = editor_payment_method_;
    const bool may_apply =
        current_repair_id_ ? ctx_.can(QStringLiteral("repairs.edit")) : ctx_.can(QStringLiteral("repairs.create"));
    PaymentDialog::Apply apply;
    if (may_apply)
        apply = [this](const PaymentFigures& f, const QString& method) {
            style::set_field_text(e_final, f.gross);
            style::set_field_text(e_discount, f.discount);
            style::set_field_text(e_paid, f.paid);
            // Prepayment and method have no form field; these members carry them to collect_form()
            // and form_snapshot().
            editor_prepayment_ = f.prepayment;
            editor_payment_method_ = method;
        };
    auto* dialog = new PaymentDialog(init, apply, nav_.host_window());
    // show() returns at once, so the dialog lives on the heap and deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    payment_dialog_ = dialog;
    dialog->show();
}

void RepairEditorPage::repair_history() {
    if (!current_repair_id_) {
        ctx_.prompter.info(QStringLiteral("Сначала сохраните ремонт."));
        return;
    }
    auto* w = new HistoryWindow(ChangeHistory::entries(ctx_.db, *current_repair_id_), nav_.host_window());
    history_window_ = w;
    w->show();
}
