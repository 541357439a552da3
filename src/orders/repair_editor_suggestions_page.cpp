#include "orders/repair_editor_page.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "common/app_context.h"
#include "orders/editor_catalog.h"
#include "shell/style.h"
#include "shell/ui_guard.h"

// The form's suggestion lists: device models from the catalogue, stored customers by name or phone.

namespace {

const QString NO_TEMPLATE = QStringLiteral("Без шаблона");

}  // namespace

// Replaces a box's list and keeps what the user is typing.
void RepairEditorPage::set_items(QComboBox* combo, const QStringList& items) {
    const QString text = combo->currentText();
    const int cursor = combo->lineEdit() ? combo->lineEdit()->cursorPosition() : 0;
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
    if (combo->lineEdit()) combo->lineEdit()->setCursorPosition(cursor);
}

void RepairEditorPage::maybe_open_combo(QComboBox* combo) {
    // Opened once the key event has been handled, so the typed character lands first.
    QTimer::singleShot(0, combo, [combo] {
        try {
            if (combo->isVisible() && combo->count() > 0) combo->showPopup();
        } catch (...) {
            // Not opening the list is harmless.
        }
    });
}

bool RepairEditorPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    for (QComboBox* c : {e_model, e_customer_name, e_customer_phone}) {
        if (watched == c->view()) {
            // An open suggestion list takes the keyboard; typing goes on in the field below it,
            // while the arrows, Enter and Escape stay with the list.
            if (enter && event->type() == QEvent::KeyPress) chosen_by_enter_ = c;
            const QString text = key->text();
            const bool typing = (!text.isEmpty() && text.at(0).isPrint()) || key->key() == Qt::Key_Backspace ||
                                key->key() == Qt::Key_Delete || key->key() == Qt::Key_Left ||
                                key->key() == Qt::Key_Right || key->key() == Qt::Key_Home || key->key() == Qt::Key_End;
            if (!typing) break;
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), text, key->isAutoRepeat(), key->count());
            QApplication::sendEvent(c->lineEdit(), &copy);
            return true;
        }
        if (watched != c && watched != c->lineEdit()) continue;
        if (event->type() == QEvent::KeyPress) {
            chosen_by_enter_ = nullptr;
            break;
        }
        // The Enter that chose an entry from the list is released over the field: it is part of
        // the choice, not typing, and must neither forget the choice nor reopen the list.
        if (enter && chosen_by_enter_ == c) {
            chosen_by_enter_ = nullptr;
            break;
        }
        if (c == e_model)
            run_guarded([this] { refresh_model_suggestions(); });
        else
            run_guarded([this, c] {
                refresh_customer_suggestions(c == e_customer_name ? CustomerMatcher::Source::Name
                                                                  : CustomerMatcher::Source::Phone);
            });
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void RepairEditorPage::on_type_changed() {
    model_map_.clear();
    template_map_.clear();
    QStringList model_names, titles;
    if (const auto tid = EditorCatalog::type_id(ctx_.db, e_type->currentText())) {
        for (const CatalogModel& m : EditorCatalog::models(ctx_.db, *tid)) {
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
        e_model->setEditText(QString());
    }
    {
        const QSignalBlocker b(e_template);
        e_template->clear();
        e_template->addItems(titles.isEmpty() ? QStringList{NO_TEMPLATE} : titles);
        e_template->setCurrentIndex(0);
    }
}

void RepairEditorPage::on_template_changed() {
    const QString title = e_template->currentText();
    if (template_map_.contains(title)) e_issue->setPlainText(template_map_.value(title));
}

void RepairEditorPage::refresh_model_suggestions() {
    const auto tid = EditorCatalog::type_id(ctx_.db, e_type->currentText());
    if (!tid) return;
    const auto found = EditorCatalog::suggest_models(ctx_.db, *tid, e_model->currentText(), e_brand->text());
    model_map_.clear();
    QStringList names;
    for (const CatalogModel& m : found) {
        names << m.model;
        model_map_.insert(m.model, m);
    }
    if (found.empty()) return;
    set_items(e_model, names);
    maybe_open_combo(e_model);
}

void RepairEditorPage::on_model_selected(const QString& model) {
    if (!model_map_.contains(model)) return;
    style::set_field_text(e_brand, model_map_.value(model).brand);
}

void RepairEditorPage::refresh_customer_suggestions(CustomerMatcher::Source source) {
    // Typing in either field means the form no longer stands for the chosen customer.
    selected_customer_id_.reset();
    QComboBox* field = source == CustomerMatcher::Source::Name ? e_customer_name : e_customer_phone;
    if (field->currentText().trimmed().size() < CustomerMatcher::MIN_TEXT) return;
    const auto found = CustomerMatcher::suggest(ctx_.db, source, field->currentText());
    customer_name_map_.clear();
    customer_phone_map_.clear();
    QStringList labels;
    for (const CustomerChoice& c : found) {
        customer_name_map_.insert(c.name_label(), c);
        customer_phone_map_.insert(c.phone_label(), c);
        labels << (source == CustomerMatcher::Source::Name ? c.name_label() : c.phone_label());
    }
    if (found.empty()) return;
    labels.removeDuplicates();
    set_items(field, labels);
    maybe_open_combo(field);
}

void RepairEditorPage::on_customer_selected(CustomerMatcher::Source source, const QString& label) {
    const auto& map = source == CustomerMatcher::Source::Name ? customer_name_map_ : customer_phone_map_;
    if (!map.contains(label)) return;
    const CustomerChoice c = map.value(label);
    selected_customer_id_ = c.id;
    style::set_field_text(e_customer_name, c.full_name);
    style::set_field_text(e_customer_phone, c.phone);
    style::set_field_text(e_customer_email, c.email);
}
