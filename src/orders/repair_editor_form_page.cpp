/*
 * Moves an order between its database row and the widgets. load_editor() resets what the previous
 * order left, reloads the lists, clears the fields and fills them through fill_stored() or
 * fill_new(); only then does it take the snapshot that has_unsaved_changes() compares with.
 * collect_form() goes the other way and adds the values kept in members, such as prepayment and
 * payment method. masters_map_ links technician labels to ids in both directions, so it must be
 * loaded before the fields are filled.
 */
#include "orders/repair_editor_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "common/app_context.h"
#include "common/formats.h"
#include "common/vocab.h"
#include "kit/navigation.h"
#include "kit/style.h"
#include "orders/device_history_widget.h"
#include "orders/editor_catalog.h"
#include "orders/order_reader.h"
#include "orders/order_saver.h"
#include "reference/catalogs.h"
#include "reference/catalogs_page.h"
#include "reference/services_page.h"

// Mapping between the form and an order: opening, loading a stored order or a new intake into
// the fields, and collecting the fields for a save.

namespace {

const QString& UNASSIGNED = OrderReader::UNASSIGNED;

}  // namespace

void RepairEditorPage::new_repair() {
    if (!ctx_.can(QStringLiteral("repairs.create"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права создавать ремонты."));
        return;
    }
    load_editor(std::nullopt);
}

void RepairEditorPage::open_repair() {
    if (!ctx_.can(QStringLiteral("repairs.view"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права просматривать ремонты."));
        return;
    }
    const auto id = nav_.selected_repair_id();
    if (!id) {
        ctx_.prompter.info(QStringLiteral("Выберите ремонт."));
        return;
    }
    load_editor(id);
}

void RepairEditorPage::load_editor(std::optional<qint64> repair_id) {
    std::optional<Row> stored;
    if (repair_id) {
        // Read before anything is changed: an order that is not found leaves the current form as
        // it was.
        stored = OrderReader::read_order(ctx_.db, *repair_id);
        if (!stored) {
            ctx_.prompter.warning(QStringLiteral("Заказ не найден."));
            return;
        }
    }
    // State kept outside the widgets is reset here. Left alone, the previous order's customer,
    // prepayment or payment method would be collected with this one.
    current_repair_id_ = repair_id;
    loaded_order_ = stored ? *stored : Row();
    editor_prepayment_ = 0.0;
    editor_payment_method_ = PAYMENT_METHOD_NONE;
    selected_customer_id_.reset();
    warranty_of_.reset();

    // Hidden fields still take part: they are filled below, collected for a save and compared in
    // the snapshot.
    show_rows(repair_id.has_value());

    // The order's own technician stays offered after he stopped being one; new lines are
    // credited to active technicians only.
    const std::optional<qint64> own_master = stored && !stored->is_null(u"assigned_master_id")
                                                 ? std::optional<qint64>(stored->integer(u"assigned_master_id"))
                                                 : std::nullopt;
    masters_map_ = OrderReader::technicians(ctx_.db, own_master);
    {
        // Blocked so that clearing and refilling the box does not announce passing texts; the real
        // technician is set by the fill step.
        const QSignalBlocker b(e_master);
        e_master->clear();
        e_master->addItems(master_labels());
    }
    lines_->set_masters(OrderReader::technicians(ctx_.db));

    QStringList types = Catalogs::type_names(ctx_.db);
    // fill_new() proposes the first type, so the list needs at least one entry.
    if (types.isEmpty()) types << EditorCatalog::OTHER_TYPE;
    {
        const QSignalBlocker b(e_type);
        e_type->clear();
        e_type->addItems(types);
    }

    for (QLineEdit* e : {e_ticket, e_date, e_customer_email, e_brand, e_serial, e_imei, e_access, e_appearance, e_due,
                         e_est, e_final, e_paid, e_warranty, e_discount})
        e->clear();
    // These three boxes lose the entries of the previous order and keep one empty item. Signals
    // are blocked because the texts in between mean nothing.
    for (QComboBox* c : {e_customer_name, e_customer_phone, e_model}) {
        const QSignalBlocker b(c);
        c->clear();
        c->addItem(QString());
        c->setEditText(QString());
    }
    // The maps belong to the entries just removed from the name and phone boxes and must go with
    // them.
    customer_name_map_.clear();
    customer_phone_map_.clear();
    for (QPlainTextEdit* t : {e_issue, e_diag, e_work, e_parts, e_notes}) t->clear();

    if (stored)
        fill_stored(*stored);
    else
        fill_new();
    // Runs after the fill because it reads the serial number and IMEI from their fields.
    refresh_device_history();
    refresh_warranty_header();

    lines_->prepare_item_source(OrderLinesWidget::SERVICE, true);
    if (!repair_id) lines_->set_line_master(e_master->currentText());
    lines_->pay_entry()->setText(QStringLiteral("0"));
    media_->refresh_media();

    // Long texts show their beginning, not their end.
    for (QLineEdit* e : findChildren<QLineEdit*>()) e->setCursorPosition(0);
    // Taken when the fields, lines and members are complete. An earlier snapshot would make an
    // order that was just opened count as changed.
    loaded_snapshot_ = form_snapshot();

    nav_.show_page(QStringLiteral("repair_editor"));
    // Every order opens at its top, wherever the previous one was scrolled to.
    scroll_->verticalScrollBar()->setValue(0);
    // Ticket and date are proposed; the intake starts with the customer. A stored order opens
    // with the focus in no field: what is typed next (a scan, say) lands nowhere by itself.
    if (!repair_id)
        e_customer_name->setFocus();
    else
        scroll_->setFocus();
}

void RepairEditorPage::refresh_device_history() {
    // Uses the numbers in the fields, not those in the loaded row, so a number just typed is
    // looked up before the order is saved.
    device_history_->show_for(ctx_.db, current_repair_id_, e_serial->text(), e_imei->text(), ctx_.clock.now().date());
}

void RepairEditorPage::fill_new() {
    title_->setText(QStringLiteral("Новый ремонт"));
    // The ticket is a proposal in an ordinary field; what counts for the save is the text found
    // there by collect_form().
    style::set_field_text(e_ticket, ctx_.db.next_ticket());
    style::set_field_text(e_date, date_str(ctx_.clock));
    style::set_field_text(e_type, e_type->itemText(0));
    style::set_field_text(e_status, STATUS_VALUES.first());
    style::set_field_text(e_priority, PRIORITY_VALUES.at(1));
    style::set_field_text(e_master, UNASSIGNED);
    style::set_field_text(e_paystatus, PAYMENT_VALUES.first());
    // The discount is not in this list: load_editor() left it empty, and the payment dialog shows
    // an empty text as "0".
    for (QLineEdit* e : {e_est, e_final, e_paid, e_warranty}) style::set_field_text(e, QStringLiteral("0"));
    // Not triggered by setting the type above, since the box reacts to a choice made by the user;
    // hence the direct call.
    on_type_changed();
    lines_->load_editor_items(std::nullopt);
}

void RepairEditorPage::fill_stored(const Row& order) {
    const qint64 repair_id = order.integer(u"id");
    // Without a joined customer the id stays empty, as load_editor() reset it.
    if (!order.is_null(u"c_id")) selected_customer_id_ = order.integer(u"c_id");
    title_->setText(QStringLiteral("Заказ ") + order.text(u"ticket_no"));
    editor_prepayment_ = order.real(u"prepayment");
    const QString method = order.text(u"payment_method");
    // An empty stored method becomes PAYMENT_METHOD_NONE, the same value a new order starts with.
    editor_payment_method_ = method.isEmpty() ? PAYMENT_METHOD_NONE : method;

    style::set_field_text(e_ticket, order[u"ticket_no"]);
    // Keeps the first ten characters, which drops a time of day that follows an ISO date.
    style::set_field_text(e_date, order.text(u"received_at").left(10));
    style::set_field_text(e_customer_name, order[u"c_name"]);
    style::set_field_text(e_customer_phone, order[u"c_phone"]);
    style::set_field_text(e_customer_email, order[u"c_email"]);
    const std::pair<QLineEdit*, const char16_t*> plain[] = {
        {e_brand, u"brand"},        {e_serial, u"serial_no"},      {e_imei, u"imei"},
        {e_access, u"accessories"}, {e_appearance, u"appearance"}, {e_due, u"due_date"},
        {e_est, u"estimated_cost"}, {e_paid, u"paid_amount"},      {e_warranty, u"warranty_days"},
        {e_discount, u"discount"},
    };
    for (const auto& [field, column] : plain) style::set_field_text(field, order[QStringView(column)]);
    // The stored final cost is what remains after the discount, while the form shows the cost
    // before it: 1500 stored with a discount of 200 gives 1700 in the field.
    const double stored_gross = order.real(u"final_cost") + order.real(u"discount");
    style::set_field_text(e_final, stored_gross);

    style::set_field_text(e_type, order[u"device_type"]);
    // Comes between type and model: whatever the change of type does to the model box, the stored
    // model is written after it and stands.
    on_type_changed();
    style::set_field_text(e_model, order[u"model"]);
    style::set_field_text(e_status, order[u"status"]);
    style::set_field_text(e_priority, order[u"priority"]);
    style::set_field_text(e_paystatus, order[u"payment_status"]);
    // Starts from the label for no technician, which stays if neither the id nor the name is found
    // in the map.
    QString master = UNASSIGNED;
    if (!order.is_null(u"assigned_master_id")) {
        const qint64 id = order.integer(u"assigned_master_id");
        // The box needs the label from the map, not the bare name, because master_id_for() looks
        // up exactly that text on a save.
        for (const auto& [label, master_id] : masters_map_)
            if (master_id == id) master = label;
        // A namesake read later stands for the name (the map tells technicians apart by name).
        if (master == UNASSIGNED && master_labels().contains(order.text(u"master_name")))
            master = order.text(u"master_name");
    }
    style::set_field_text(e_master, master);

    e_issue->setPlainText(order.text(u"issue"));
    e_diag->setPlainText(order.text(u"diagnostics"));
    e_work->setPlainText(order.text(u"work_done"));
    e_parts->setPlainText(order.text(u"parts_used"));
    e_notes->setPlainText(order.text(u"internal_notes"));
    // The lines' total stands for the cost before discount; an order priced without lines
    // keeps its price.
    lines_->load_editor_items(repair_id);
    // Written a second time because loading the lines can put their total into this field through
    // write_total. For an order priced at 1700 without lines, the 1700 is restored.
    if (lines_->editor_items().empty()) style::set_field_text(e_final, stored_gross);
}

void RepairEditorPage::prepare_item_source(const QString& item_type, bool silent) {
    lines_->prepare_item_source(item_type, silent);
}

// Keeps the order of masters_map_, which becomes the order of the entries in the box.
QStringList RepairEditorPage::master_labels() const {
    QStringList out;
    for (const auto& [label, id] : masters_map_) out << label;
    return out;
}

// Compares the whole label. The box is editable, so its text may match no label; the result is
// then empty and the order is collected without a technician.
std::optional<qint64> RepairEditorPage::master_id_for(const QString& label) const {
    for (const auto& [l, id] : masters_map_)
        if (l == label) return id;
    return std::nullopt;
}
// Amounts, dates and day counts are passed as the texts in the fields, with no check here. The
// prepayment is the exception: it is already a number, since it comes from the payment dialog or
// the stored row.
OrderForm RepairEditorPage::collect_form() const {
    OrderForm f;
    f.repair_id = current_repair_id_;
    f.ticket_no = e_ticket->text();
    f.received_at = e_date->text();
    f.customer_name = e_customer_name->currentText();
    f.customer_phone = e_customer_phone->currentText();
    f.customer_email = e_customer_email->text();
    f.device_type = e_type->currentText();
    f.brand = e_brand->text();
    f.model = e_model->currentText();
    f.serial_no = e_serial->text();
    f.imei = e_imei->text();
    f.accessories = e_access->text();
    f.appearance = e_appearance->text();
    f.issue = e_issue->toPlainText();
    f.diagnostics = e_diag->toPlainText();
    f.work_done = e_work->toPlainText();
    f.parts_used = e_parts->toPlainText();
    f.internal_notes = e_notes->toPlainText();
    f.status = e_status->currentText();
    f.priority = e_priority->currentText();
    f.master_id = master_id_for(e_master->currentText());
    f.due_date = e_due->text();
    f.estimated_cost = e_est->text();
    f.gross = e_final->text();
    f.paid_amount = e_paid->text();
    f.warranty_days = e_warranty->text();
    f.discount = e_discount->text();
    f.prepayment = editor_prepayment_;
    f.payment_method = editor_payment_method_;
    // Empty when the form is tied to no known customer; name, phone and e-mail are passed as typed
    // in either case.
    f.selected_customer_id = selected_customer_id_;
    f.lines = lines_->editor_items();
    f.loaded = loaded_order_;
    // Passed for a new order only; a stored one leaves warranty_of at its default.
    if (!current_repair_id_) f.warranty_of = warranty_of_;
    return f;
}

// Flattens the form into texts in a fixed order, so two snapshots can be compared as lists. The
// comparison is by text: changing "0" to "0.00" counts as a change, while typing something and
// restoring it does not. A new field has to be added here, or edits to it will go unnoticed.
QStringList RepairEditorPage::form_snapshot() const {
    QStringList out;
    for (const QLineEdit* e : {e_ticket, e_date, e_customer_email, e_brand, e_serial, e_imei, e_access, e_appearance,
                               e_due, e_est, e_final, e_paid, e_warranty, e_discount})
        out << e->text();
    for (const QComboBox* c :
         {e_customer_name, e_customer_phone, e_type, e_model, e_template, e_status, e_priority, e_master, e_paystatus})
        out << c->currentText();
    for (const QPlainTextEdit* t : {e_issue, e_diag, e_work, e_parts, e_notes}) out << t->toPlainText();
    // These two change through the payment dialog and show in no field, so they are added by hand.
    out << formats::field_text(editor_prepayment_) << editor_payment_method_;
    // Each line becomes one text with a separator between its parts. Without it, the parts 1 and
    // 25 would join to the same "125" as 12 and 5. A missing id leaves an empty part, so the
    // others keep their places.
    for (const EditorLine& l : lines_->editor_items())
        out << QStringList{l.item_type,
                           l.source_id ? formats::field_text(*l.source_id) : QString(),
                           l.name,
                           formats::field_text(l.qty),
                           formats::field_text(l.unit_price),
                           l.master_id ? formats::field_text(*l.master_id) : QString(),
                           formats::field_text(l.master_pay)}
                   .join(QChar(0x1F));
    return out;
}

// Before the first load there is no snapshot, and nothing counts as unsaved.
bool RepairEditorPage::has_unsaved_changes() const { return loaded_snapshot_ && *loaded_snapshot_ != form_snapshot(); }
