/*
 * Shows the warranty state of the order in the form and moves between an order and its warranty
 * repair. The header is worked out from the loaded row, today's date and the link to the original
 * order, which is read from the database for a stored repair and from warranty_of_ for one not yet
 * saved. Starting a warranty repair checks the stored order first, then loads an empty form, fills
 * in customer and device, and refreshes the header last. Both ways out of the form ask about
 * unsaved changes before loading anything.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/app_context.h"
#include "orders/device_history_widget.h"
#include "orders/order_reader.h"
#include "orders/repair_editor_page.h"
#include "orders/warranty.h"
#include "kit/style.h"

// The editor's warranty: the line "На гарантии до ...", the button "Гарантийный ремонт" and a
// warranty repair's link back to the order it was started from.

namespace {

// Asked before the form is loaded over; answering no leaves the form and its order as they are.
const QString UNSAVED_QUESTION =
    QStringLiteral("В карточке заказа есть несохранённые изменения. Закрыть без сохранения?");

}  // namespace

void RepairEditorPage::refresh_warranty_header() {
    const QDate today = ctx_.clock.now().date();
    // A new order has no last day, so the line and the button are both hidden for it.
    const std::optional<QDate> last = current_repair_id_ ? Warranty::last_day(loaded_order_) : std::nullopt;
    const bool covered = last && Warranty::covers(*last, today);
    warranty_label_->setObjectName(QStringLiteral("editorWarranty"));
    warranty_label_->setText(covered ? Warranty::active_text(*last) : QString());
    warranty_label_->setStyleSheet(
        QStringLiteral("QLabel#editorWarranty { color: #1B6B3A; background: #E3F5E9; border-radius: 8px;"
                       " padding: 4px 10px; font-weight: bold; }"));
    warranty_label_->setVisible(covered);
    if (warranty_button_) {
        // Shown for every order handed over with a warranty; past it, it says until when it ran.
        warranty_button_->setVisible(last.has_value());
        warranty_button_->setEnabled(covered);
        // Three cases: no last day gives a hidden button, a running warranty an enabled one, an
        // ended warranty a visible but disabled one. With a last day of 10 March and today 20
        // March, the line is hidden and the button shows the ended text.
        warranty_button_->setText(!last || covered ? Warranty::BUTTON : Warranty::ended_text(*last));
        warranty_button_->setToolTip(covered ? Warranty::active_text(*last) : QString());
        // Past the warranty the button reads as switched off, not as one more action.
        warranty_button_->setStyleSheet(
            QStringLiteral("QPushButton:disabled { color: #9AA1AE; background: #F7F8FB; border-color: #F7F8FB; }"));
    }

    // A stored repair's link comes from the database. An unsaved one has no row to look up, so its
    // link is built from the members that start_warranty_repair sets, with the original taken as
    // existing because it was just read.
    std::optional<WarrantyOrigin> origin;
    if (current_repair_id_)
        origin = Warranty::origin_of(ctx_.db, *current_repair_id_);
    else if (warranty_of_)
        origin = WarrantyOrigin{*warranty_of_, warranty_of_ticket_, true};
    warranty_origin_->setVisible(origin.has_value());
    if (origin) {
        warranty_origin_->setText(Warranty::note_for(origin->original_ticket));
        // When the original order is deleted the link stays visible with its ticket, but cannot be
        // clicked.
        warranty_origin_->setEnabled(origin->original_exists);
        warranty_origin_->setToolTip(origin->original_exists
                                         ? QStringLiteral("Открыть заказ ") + origin->original_ticket
                                         : QStringLiteral("Заказ удалён"));
    }
}

void RepairEditorPage::start_warranty_repair() {
    if (!ctx_.can(QStringLiteral("repairs.create"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права создавать ремонты."));
        return;
    }
    if (!current_repair_id_) return;
    const std::optional<Row> original = OrderReader::read_order(ctx_.db, *current_repair_id_);
    if (!original) {
        ctx_.prompter.warning(QStringLiteral("Заказ не найден."));
        return;
    }
    // The stored order decides, not the form: the warranty of what was handed over.
    const std::optional<QDate> last = Warranty::last_day(*original);
    if (!last) {
        ctx_.prompter.warning(QStringLiteral("Заказ не выдан с гарантией."));
        return;
    }
    if (!Warranty::covers(*last, ctx_.clock.now().date())) {
        ctx_.prompter.warning(Warranty::ended_text(*last) + QLatin1Char('.'));
        return;
    }
    // Asked only after every check has passed, so nobody gives up changes for a repair that is
    // then refused.
    if (has_unsaved_changes() && !ctx_.prompter.ask(UNSAVED_QUESTION)) return;

    // Loading comes before the filling below, which works on the new form. The values come from
    // the local row, not from the fields being replaced.
    load_editor(std::nullopt);
    const QString ticket = original->text(u"ticket_no");
    // An order without a linked customer still hands over name, phone and email, but sets no id
    // here.
    if (!original->is_null(u"c_id")) selected_customer_id_ = original->integer(u"c_id");
    style::set_field_text(e_customer_name, (*original)[u"c_name"]);
    style::set_field_text(e_customer_phone, (*original)[u"c_phone"]);
    style::set_field_text(e_customer_email, (*original)[u"c_email"]);
    style::set_field_text(e_type, (*original)[u"device_type"]);
    // Called before the model is set, because it rebuilds the model box and clears a model filed
    // under another type. Set afterwards, the original's model is kept in any case.
    on_type_changed();
    style::set_field_text(e_brand, (*original)[u"brand"]);
    style::set_field_text(e_model, (*original)[u"model"]);
    style::set_field_text(e_serial, (*original)[u"serial_no"]);
    style::set_field_text(e_imei, (*original)[u"imei"]);
    // The fault is described anew for this repair; the notes carry the reference to the original
    // ticket instead.
    e_issue->clear();
    e_notes->setPlainText(Warranty::note_for(ticket));
    // Both members must be set before refresh_warranty_header below, which builds the link of an
    // unsaved repair from them.
    warranty_of_ = original->integer(u"id");
    warranty_of_ticket_ = ticket;
    title_->setText(QStringLiteral("Новый гарантийный ремонт"));
    refresh_device_history();
    refresh_warranty_header();
    // Setting a text leaves the cursor at its end, so a long value would show only its tail;
    // position 0 shows the beginning.
    for (QLineEdit* e : findChildren<QLineEdit*>()) e->setCursorPosition(0);
    // What the intake starts with counts as loaded: leaving it untouched asks nothing.
    loaded_snapshot_ = form_snapshot();
    e_issue->setFocus();
}

void RepairEditorPage::open_warranty_origin() {
    // The unsaved repair's link is the starting value, and a link stored for the current order
    // takes its place. With neither, nothing happens.
    std::optional<qint64> id = warranty_of_;
    if (current_repair_id_)
        if (const auto origin = Warranty::origin_of(ctx_.db, *current_repair_id_)) id = origin->original_id;
    if (!id) return;
    if (has_unsaved_changes() && !ctx_.prompter.ask(UNSAVED_QUESTION)) return;
    load_editor(id);
}
