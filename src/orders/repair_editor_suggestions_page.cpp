/*
 * Feeds the form's suggestion lists and turns a picked entry into field values. A key released in
 * the model, customer name or phone box passes through eventFilter to a refresh method, which runs
 * the search, rebuilds the lookup maps and shows the labels under the box. The selection handlers
 * then look the picked label up in those same maps, so a label the last search or type change did
 * not put there has no effect. A change of device type reloads the models and the issue templates
 * together.
 */
#include "orders/repair_editor_page.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "common/app_context.h"
#include "kit/search_copy_wait.h"
#include "kit/style.h"
#include "kit/suggestion_list_widget.h"
#include "kit/ui_guard.h"
#include "orders/editor_catalog.h"

// The form's suggestion lists: device models from the catalogue, stored customers by name or phone.

namespace {

// The sole entry when the type is unknown or has no templates. template_map_ is empty then, so
// choosing it leaves the issue text alone.
const QString NO_TEMPLATE = QStringLiteral("Без шаблона");

}  // namespace

// Replaces a box's list and keeps what the user is typing.
void RepairEditorPage::set_items(QComboBox* combo, const QStringList& items) {
    const QString text = combo->currentText();
    const int cursor = combo->lineEdit() ? combo->lineEdit()->cursorPosition() : 0;
    // Clearing and refilling change the current entry several times; blocked, the box announces
    // none of these steps as a choice by the user.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    // Filling an emptied editable box makes its first item current and copies it into the edit
    // field. Index -1 undoes that before the typed text goes back.
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
    // Setting the text moves the cursor to its end. With "Ivnov" and the cursor at 2, the next key
    // must still land after the "v".
    if (combo->lineEdit()) combo->lineEdit()->setCursorPosition(cursor);
}

// With no items the box keeps its earlier entries and only the list under it is told. A box
// without a suggestion list just gets its entries replaced.
void RepairEditorPage::show_suggestions(QComboBox* combo, const QStringList& items) {
    if (!items.isEmpty()) set_items(combo, items);
    if (SuggestionListWidget* list = suggestion_list(combo)) list->show_suggestions(items);
}

bool RepairEditorPage::eventFilter(QObject* watched, QEvent* event) {
    // On release the typed character is already in the field, so the search sees the full text; on
    // press it would be one key behind.
    if (event->type() != QEvent::KeyRelease) return QWidget::eventFilter(watched, event);
    // Every key released in the field refreshes its suggestions (and forgets a chosen
    // customer), but for the keys that work the list itself or leave the field.
    switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            return QWidget::eventFilter(watched, event);
        default:
            break;
    }
    for (QComboBox* c : {e_model, e_customer_name, e_customer_phone}) {
        // The key event may arrive at the box or at the line edit inside it, so both are matched.
        if (watched != c && watched != c->lineEdit()) continue;
        if (c == e_model)
            run_guarded([this] { refresh_model_suggestions(); });
        else
            run_guarded([this, c] {
                refresh_customer_suggestions(c == e_customer_name ? CustomerMatcher::Source::Name
                                                                  : CustomerMatcher::Source::Phone);
            });
        break;
    }
    // The base implementation returns false, so the field still handles the key itself.
    return QWidget::eventFilter(watched, event);
}

void RepairEditorPage::on_type_changed() {
    model_map_.clear();
    template_map_.clear();
    QStringList model_names, titles;
    const auto tid = EditorCatalog::type_id(ctx_.db, e_type->currentText());
    // A model typed before the type was chosen stays, unless the catalogue files it under another type.
    QString model = e_model->currentText();
    if (EditorCatalog::model_of_other_type(ctx_.db, model, tid)) model.clear();
    if (tid) {
        for (const CatalogModel& m : EditorCatalog::models(ctx_.db, *tid)) {
            // A name occurring twice is listed once, while the insert below keeps the later
            // record: the same model under brands A and then B gives one entry that fills in B.
            if (!model_map_.contains(m.model)) model_names << m.model;
            model_map_.insert(m.model, m);
        }
        for (const TemplateText& t : EditorCatalog::templates(ctx_.db, *tid)) {
            if (!template_map_.contains(t.title)) titles << t.title;
            template_map_.insert(t.title, t.body);
        }
    }
    {
        const QSignalBlocker b(e_model);
        e_model->clear();
        e_model->addItems(model_names.isEmpty() ? QStringList{QString()} : model_names);
        e_model->setCurrentIndex(-1);
        // Refilling the box has put the first catalogue model into the edit field; this restores
        // the kept text, or empties the field.
        e_model->setEditText(model);
    }
    {
        // Index 0 may be a real template. Without the blocker, making it current would count as a
        // choice and could overwrite an issue already typed.
        const QSignalBlocker b(e_template);
        e_template->clear();
        e_template->addItems(titles.isEmpty() ? QStringList{NO_TEMPLATE} : titles);
        e_template->setCurrentIndex(0);
    }
}

void RepairEditorPage::on_template_changed() {
    const QString title = e_template->currentText();
    // Replaces the whole issue text, including anything typed by hand.
    if (template_map_.contains(title)) e_issue->setPlainText(template_map_.value(title));
}

void RepairEditorPage::refresh_model_suggestions() {
    const auto tid = EditorCatalog::type_id(ctx_.db, e_type->currentText());
    if (!tid) {
        show_suggestions(e_model, {});
        return;
    }
    const auto found = EditorCatalog::suggest_models(ctx_.db, *tid, e_model->currentText(), e_brand->text());
    // From here the map holds the found models instead of the type's full list, matching what is
    // offered for picking.
    model_map_.clear();
    QStringList names;
    for (const CatalogModel& m : found) {
        names << m.model;
        model_map_.insert(m.model, m);
    }
    show_suggestions(e_model, names);
}

void RepairEditorPage::on_model_selected(const QString& model) {
    // A model typed freely, outside the catalogue results, leaves the brand as it is.
    if (!model_map_.contains(model)) return;
    style::set_field_text(e_brand, model_map_.value(model).brand);
}

void RepairEditorPage::refresh_customer_suggestions(CustomerMatcher::Source source) {
    // Typing in either field means the form no longer stands for the chosen customer.
    selected_customer_id_.reset();
    QComboBox* field = source == CustomerMatcher::Source::Name ? e_customer_name : e_customer_phone;
    if (field->currentText().trimmed().size() < CustomerMatcher::MIN_TEXT) {
        // A search still waiting for the earlier, longer text must not open a list for a field
        // that is now too short.
        customer_wait_->cancel();
        show_suggestions(field, {});
        return;
    }
    // Right after sign-in the customers may still be being read into memory: the list then
    // opens once they are in, if the field still has the focus.
    if (!customer_wait_->would_wait()) {
        customer_wait_->cancel();
        show_customer_suggestions(source);
        return;
    }
    // Only the source and the field are captured, not the text: the search reads what the field
    // holds when the wait ends.
    customer_wait_->run([this, source, field] {
        run_guarded([this, source, field] {
            if (field->hasFocus() || field->lineEdit()->hasFocus()) show_customer_suggestions(source);
        });
    });
}

void RepairEditorPage::show_customer_suggestions(CustomerMatcher::Source source) {
    QComboBox* field = source == CustomerMatcher::Source::Name ? e_customer_name : e_customer_phone;
    // Checked again because after a wait the text may no longer be the one that started it.
    if (field->currentText().trimmed().size() < CustomerMatcher::MIN_TEXT) return;
    const auto found = CustomerMatcher::suggest(ctx_.db, source, field->currentText());
    // Both maps are refilled whichever field was typed in, so a pick can be resolved by name or by
    // phone label.
    customer_name_map_.clear();
    customer_phone_map_.clear();
    QStringList labels;
    for (const CustomerChoice& c : found) {
        customer_name_map_.insert(c.name_label(), c);
        customer_phone_map_.insert(c.phone_label(), c);
        labels << (source == CustomerMatcher::Source::Name ? c.name_label() : c.phone_label());
    }
    // Customers with the same label share one entry, and the map holds the last of them inserted.
    labels.removeDuplicates();
    show_suggestions(field, labels);
}

void RepairEditorPage::on_customer_selected(CustomerMatcher::Source source, const QString& label) {
    const auto& map = source == CustomerMatcher::Source::Name ? customer_name_map_ : customer_phone_map_;
    if (!map.contains(label)) return;
    const CustomerChoice c = map.value(label);
    // The id holds until a key typed in the name or phone field resets it in
    // refresh_customer_suggestions.
    selected_customer_id_ = c.id;
    style::set_field_text(e_customer_name, c.full_name);
    style::set_field_text(e_customer_phone, c.phone);
    style::set_field_text(e_customer_email, c.email);
}
