#include "orders/repair_editor_page.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "common/formats.h"
#include "common/vocab.h"
#include "orders/change_history.h"
#include "orders/handover_dialog.h"
#include "orders/history_window.h"
#include "orders/order_reader.h"
#include "orders/order_saver.h"
#include "orders/payment_dialog.h"
#include "reference/catalogs.h"
#include "reference/catalogs_page.h"
#include "reference/services_page.h"
#include "shell/crm_window.h"
#include "shell/style.h"
#include "shell/ui_guard.h"

namespace {

const QString& UNASSIGNED = OrderReader::UNASSIGNED;
const QString NO_TEMPLATE = QStringLiteral("Без шаблона");

// The grid rows that a new order's intake form leaves out.
const int FULL_FORM_ROWS[] = {9, 11, 12, 13, 14, 15, 16, 18};

const char* FORM_STYLE = R"QSS(
QWidget#editorForm { background: white; }
QLabel[field="true"] { color: #5E6674; font-weight: bold; font-size: 10pt; }
QLabel#formHint { color: #7A8393; font-size: 10pt; }
QLabel#editorTitle { color: #171A21; font-size: 18pt; font-weight: bold; }
QWidget#editorForm QLineEdit { min-height: 40px; max-height: 40px; border: 1px solid #DDE2EA;
    border-radius: 13px; padding: 0 12px; background: white; color: #252A34; }
QWidget#editorForm QLineEdit:focus { border: 1px solid #087FC4; }
QWidget#editorForm QComboBox { min-height: 40px; max-height: 40px; border-radius: 13px; padding: 0 26px 0 12px; }
QWidget#editorForm QComboBox QLineEdit { border: none; background: transparent; padding: 0; min-height: 0; }
QWidget#editorHeader QPushButton { padding: 0 10px; }
QWidget#editorForm QPlainTextEdit { border: 1px solid #DDE2EA; border-radius: 13px; padding: 6px 8px;
    background: white; color: #252A34; }
QWidget#editorForm QPlainTextEdit:focus { border: 1px solid #087FC4; }
)QSS";

}  // namespace

RepairEditorPage::RepairEditorPage(AppContext& ctx, CRM& crm, QWidget* parent)
    : QWidget(parent), ctx_(ctx), crm_(crm), editor_payment_method_(PAYMENT_METHOD_NONE) {
    build_editor();
}

// ---------------------------------------------------------------- layout

QLabel* RepairEditorPage::field_label(const QString& text) {
    auto* l = style::plain_label(text, form_);
    l->setProperty("field", true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QLineEdit* RepairEditorPage::entry(const QString& placeholder) {
    auto* e = new QLineEdit(form_);
    e->setFixedHeight(42);
    e->setPlaceholderText(placeholder);
    return e;
}

QComboBox* RepairEditorPage::combo(const QStringList& items) {
    auto* c = new QComboBox(form_);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    // Suggestions are ours: the box must not complete typed text from its list on its own.
    c->setCompleter(nullptr);
    c->setFixedHeight(42);
    c->setMaxVisibleItems(12);
    c->addItems(items);
    return c;
}

QPlainTextEdit* RepairEditorPage::text_box(int height) {
    auto* t = new QPlainTextEdit(form_);
    t->setFixedHeight(height);
    t->setTabChangesFocus(true);
    return t;
}

void RepairEditorPage::place(int row, int column, QWidget* w, int column_span) {
    static_cast<QGridLayout*>(form_->layout())->addWidget(w, row, column, 1, column_span);
    rows_[row].append(w);
}

void RepairEditorPage::build_editor() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(8);

    auto* tb = style::toolbar(this);
    tb->row()->setContentsMargins(18, 0, 18, 0);
    tb->add(style::button(
        tb, QStringLiteral("Оплата и скидка"), [this] { payment_dialog(); }, true));
    tb->add(style::button(tb, QStringLiteral("История заказа"), [this] { repair_history(); }));
    tb->add_stretch();
    col->addWidget(tb);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A window narrower than the header bar scrolls sideways instead of cutting it off.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    form_ = new QWidget(scroll_);
    form_->setObjectName(QStringLiteral("editorForm"));
    form_->setStyleSheet(QString::fromUtf8(FORM_STYLE));
    auto* grid = new QGridLayout(form_);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    scroll_->setWidget(form_);
    auto* holder = new QHBoxLayout();
    holder->setContentsMargins(8, 0, 8, 8);
    holder->addWidget(scroll_);
    col->addLayout(holder, 1);

    place(0, 0, build_header(), 4);

    e_ticket = entry();
    e_date = entry();
    place(1, 0, field_label(QStringLiteral("Номер заказа")), 1);
    place(1, 1, e_ticket);
    place(1, 2, field_label(QStringLiteral("Дата приёма")));
    place(1, 3, e_date);

    e_customer_name = combo();
    e_customer_phone = combo();
    place(2, 0, field_label(QStringLiteral("ФИО клиента")));
    place(2, 1, e_customer_name);
    place(2, 2, field_label(QStringLiteral("Телефон клиента")));
    place(2, 3, e_customer_phone);

    e_customer_email = entry(QStringLiteral("client@example.ru"));
    auto* hint = style::plain_label(QStringLiteral("Клиент автоматически сохранится в базе вместе с ремонтом"), form_);
    hint->setObjectName(QStringLiteral("formHint"));
    place(3, 0, field_label(QStringLiteral("E-mail клиента")));
    place(3, 1, e_customer_email);
    place(3, 2, hint, 2);

    e_type = combo();
    e_brand = entry(QStringLiteral("Например: Apple"));
    place(4, 0, field_label(QStringLiteral("Тип устройства")));
    place(4, 1, e_type);
    place(4, 2, field_label(QStringLiteral("Бренд")));
    place(4, 3, e_brand);

    e_model = combo();
    e_serial = entry();
    place(5, 0, field_label(QStringLiteral("Модель устройства")));
    place(5, 1, e_model);
    place(5, 2, field_label(QStringLiteral("Серийный номер")));
    place(5, 3, e_serial);

    e_imei = entry();
    e_access = entry();
    place(6, 0, field_label(QStringLiteral("IMEI")));
    place(6, 1, e_imei);
    place(6, 2, field_label(QStringLiteral("Комплектация")));
    place(6, 3, e_access);

    e_appearance = entry();
    e_template = combo();
    place(7, 0, field_label(QStringLiteral("Внешнее состояние")));
    place(7, 1, e_appearance);
    place(7, 2, field_label(QStringLiteral("Шаблон неисправности")));
    place(7, 3, e_template);

    e_issue = text_box(100);
    place(8, 0, field_label(QStringLiteral("Причина обращения")));
    place(8, 1, e_issue, 3);

    e_status = combo(STATUS_VALUES);
    e_priority = combo(PRIORITY_VALUES);
    place(9, 0, field_label(QStringLiteral("Статус")));
    place(9, 1, e_status);
    place(9, 2, field_label(QStringLiteral("Приоритет")));
    place(9, 3, e_priority);

    e_master = combo();
    e_due = entry();
    place(10, 0, field_label(QStringLiteral("Мастер")));
    place(10, 1, e_master);
    place(10, 2, field_label(QStringLiteral("Плановая дата")));
    place(10, 3, e_due);

    e_est = entry();
    e_final = entry();
    place(11, 0, field_label(QStringLiteral("Предварительная стоимость")));
    place(11, 1, e_est);
    place(11, 2, field_label(QStringLiteral("Стоимость до скидки")));
    place(11, 3, e_final);

    e_paid = entry();
    e_paystatus = combo(PAYMENT_VALUES);
    place(12, 0, field_label(QStringLiteral("Оплачено")));
    place(12, 1, e_paid);
    place(12, 2, field_label(QStringLiteral("Статус оплаты")));
    place(12, 3, e_paystatus);

    e_warranty = entry();
    e_discount = entry();
    place(13, 0, field_label(QStringLiteral("Гарантия, дней")));
    place(13, 1, e_warranty);
    place(13, 2, field_label(QStringLiteral("Скидка")));
    place(13, 3, e_discount);

    e_diag = text_box(90);
    place(14, 0, field_label(QStringLiteral("Диагностика")));
    place(14, 1, e_diag, 3);
    e_work = text_box(90);
    place(15, 0, field_label(QStringLiteral("Выполненные работы")));
    place(15, 1, e_work, 3);
    e_parts = text_box(80);
    place(16, 0, field_label(QStringLiteral("Запчасти / расходники")));
    place(16, 1, e_parts, 3);
    e_notes = text_box(80);
    place(17, 0, field_label(QStringLiteral("Внутреннее примечание")));
    place(17, 1, e_notes, 3);

    lines_ = new OrderLinesWidget(ctx_, form_);
    lines_->editor_master = [this] { return e_master->currentText(); };
    lines_->write_total = [this](const QString& total) { style::set_field_text(e_final, total); };
    lines_->attach_media = [this] { attach_media(); };
    media_ = new OrderMediaWidget(ctx_, lines_);
    media_->order_id = [this] { return current_repair_id_; };
    lines_->open_media = [this] { media_->open_media(); };
    lines_->findChild<QWidget*>(QStringLiteral("mediaPlace"))->layout()->addWidget(media_);
    place(18, 0, lines_, 4);
    lines_->prepare_item_source(OrderLinesWidget::SERVICE, true);
    grid->setRowStretch(19, 1);

    // Field events: only a choice from the list acts; key releases refresh the suggestions.
    connect(e_type, &QComboBox::activated, this, [this] { run_guarded([this] { on_type_changed(); }); });
    connect(e_template, &QComboBox::activated, this, [this] { run_guarded([this] { on_template_changed(); }); });
    connect(e_model, &QComboBox::activated, this,
            [this](int i) { run_guarded([this, i] { on_model_selected(e_model->itemText(i)); }); });
    connect(e_customer_name, &QComboBox::activated, this, [this](int i) {
        run_guarded([this, i] { on_customer_selected(CustomerMatcher::Source::Name, e_customer_name->itemText(i)); });
    });
    connect(e_customer_phone, &QComboBox::activated, this, [this](int i) {
        run_guarded([this, i] { on_customer_selected(CustomerMatcher::Source::Phone, e_customer_phone->itemText(i)); });
    });
    for (QComboBox* c : {e_model, e_customer_name, e_customer_phone}) {
        c->installEventFilter(this);
        c->lineEdit()->installEventFilter(this);
        c->view()->installEventFilter(this);
    }
}

QWidget* RepairEditorPage::build_header() {
    auto* bar = new QWidget(form_);
    bar->setObjectName(QStringLiteral("editorHeader"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(6);
    row->addWidget(style::button(bar, QStringLiteral("← К списку"), [this] { back_to_list(); }));
    row->addWidget(style::button(
        bar, QStringLiteral("Фото / видео"), [this] { attach_media(); }, true));
    title_ = style::plain_label(QStringLiteral("Новый ремонт"), bar);
    title_->setObjectName(QStringLiteral("editorTitle"));
    title_->setFont(style::font(18, true));
    row->addSpacing(8);
    row->addWidget(title_);
    row->addStretch(1);
    if (ctx_.can(QStringLiteral("documents.print"))) {
        const std::pair<const char*, const char*> docs[] = {{"Квитанция", "receipt"},
                                                            {"Акт приёма-передачи", "handover"},
                                                            {"Гарантийный талон", "warranty"},
                                                            {"Акт работ", "act"}};
        for (const auto& [text, kind] : docs) {
            const QString k = QString::fromLatin1(kind);
            row->addWidget(style::button(bar, QString::fromUtf8(text), [this, k] { print_repair_document(k); }));
        }
    }
    if (ctx_.can(QStringLiteral("repairs.edit")) || ctx_.can(QStringLiteral("repairs.create"))) {
        QPushButton* save = style::button(
            bar, QStringLiteral("Сохранить ремонт"), [this] { save_repair(); }, true);
        row->addWidget(save);
        // The intake is done from the keyboard: Ctrl+S saves from any field of the form.
        auto* shortcut = new QShortcut(QKeySequence::Save, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, save, &QPushButton::click);
    }
    return bar;
}

void RepairEditorPage::show_rows(bool full) {
    for (int r : FULL_FORM_ROWS)
        for (QWidget* w : rows_.value(r)) w->setVisible(full);
}

bool RepairEditorPage::row_shown(int row) const {
    const auto ws = rows_.value(row);
    return !ws.isEmpty() && !ws.first()->isHidden();
}

QStringList RepairEditorPage::master_labels() const {
    QStringList out;
    for (const auto& [label, id] : masters_map_) out << label;
    return out;
}

std::optional<qint64> RepairEditorPage::master_id_for(const QString& label) const {
    for (const auto& [l, id] : masters_map_)
        if (l == label) return id;
    return std::nullopt;
}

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

// ---------------------------------------------------------------- opening and loading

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
    const auto id = crm_.selected_repair_id();
    if (!id) {
        ctx_.prompter.info(QStringLiteral("Выберите ремонт."));
        return;
    }
    load_editor(id);
}

void RepairEditorPage::load_editor(std::optional<qint64> repair_id) {
    std::optional<Row> stored;
    if (repair_id) {
        stored = OrderReader::read_order(ctx_.db, *repair_id);
        if (!stored) {
            ctx_.prompter.warning(QStringLiteral("Заказ не найден."));
            return;
        }
    }
    current_repair_id_ = repair_id;
    editor_prepayment_ = 0.0;
    editor_payment_method_ = PAYMENT_METHOD_NONE;
    selected_customer_id_.reset();

    if (crm_.catalogs()) crm_.catalogs()->refresh_catalogs();
    if (crm_.services()) crm_.services()->refresh_services();

    show_rows(repair_id.has_value());

    masters_map_ = OrderReader::technicians(ctx_.db);
    {
        const QSignalBlocker b(e_master);
        e_master->clear();
        e_master->addItems(master_labels());
    }
    lines_->set_masters(masters_map_);

    QStringList types = Catalogs::type_names(ctx_.db);
    if (types.isEmpty()) types << EditorCatalog::OTHER_TYPE;
    {
        const QSignalBlocker b(e_type);
        e_type->clear();
        e_type->addItems(types);
    }

    for (QLineEdit* e : {e_ticket, e_date, e_customer_email, e_brand, e_serial, e_imei, e_access, e_appearance, e_due,
                         e_est, e_final, e_paid, e_warranty, e_discount})
        e->clear();
    for (QComboBox* c : {e_customer_name, e_customer_phone}) {
        const QSignalBlocker b(c);
        c->clear();
        c->addItem(QString());
        c->setEditText(QString());
    }
    customer_name_map_.clear();
    customer_phone_map_.clear();
    for (QPlainTextEdit* t : {e_issue, e_diag, e_work, e_parts, e_notes}) t->clear();

    if (stored)
        fill_stored(*stored);
    else
        fill_new();

    lines_->prepare_item_source(OrderLinesWidget::SERVICE, true);
    if (!repair_id) lines_->set_line_master(e_master->currentText());
    lines_->pay_entry()->setText(QStringLiteral("0"));
    media_->refresh_media();

    crm_.show_page(QStringLiteral("repair_editor"));
    // Ticket and date are proposed; the intake starts with the customer.
    if (!repair_id) e_customer_name->setFocus();
}

void RepairEditorPage::fill_new() {
    title_->setText(QStringLiteral("Новый ремонт"));
    style::set_field_text(e_ticket, ctx_.db.next_ticket());
    style::set_field_text(e_date, date_str(ctx_.clock));
    style::set_field_text(e_type, e_type->itemText(0));
    style::set_field_text(e_status, STATUS_VALUES.first());
    style::set_field_text(e_priority, PRIORITY_VALUES.at(1));
    style::set_field_text(e_master, UNASSIGNED);
    style::set_field_text(e_paystatus, PAYMENT_VALUES.first());
    for (QLineEdit* e : {e_est, e_final, e_paid, e_warranty}) style::set_field_text(e, QStringLiteral("0"));
    on_type_changed();
    lines_->load_editor_items(std::nullopt);
}

void RepairEditorPage::fill_stored(const Row& order) {
    const qint64 repair_id = order.integer(u"id");
    if (!order.is_null(u"c_id")) selected_customer_id_ = order.integer(u"c_id");
    title_->setText(QStringLiteral("Заказ ") + order.text(u"ticket_no"));
    editor_prepayment_ = order.real(u"prepayment");
    const QString method = order.text(u"payment_method");
    editor_payment_method_ = method.isEmpty() ? PAYMENT_METHOD_NONE : method;

    style::set_field_text(e_ticket, order[u"ticket_no"]);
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
    const double stored_gross = order.real(u"final_cost") + order.real(u"discount");
    style::set_field_text(e_final, stored_gross);

    style::set_field_text(e_type, order[u"device_type"]);
    on_type_changed();
    style::set_field_text(e_model, order[u"model"]);
    style::set_field_text(e_status, order[u"status"]);
    style::set_field_text(e_priority, order[u"priority"]);
    style::set_field_text(e_paystatus, order[u"payment_status"]);
    const QString master = order.text(u"master_name");
    const bool known = !order.is_null(u"master_name") && master_labels().contains(master);
    style::set_field_text(e_master, known ? master : UNASSIGNED);

    e_issue->setPlainText(order.text(u"issue"));
    e_diag->setPlainText(order.text(u"diagnostics"));
    e_work->setPlainText(order.text(u"work_done"));
    e_parts->setPlainText(order.text(u"parts_used"));
    e_notes->setPlainText(order.text(u"internal_notes"));
    // The lines' total stands for the cost before discount; an order priced without lines
    // keeps its price.
    lines_->load_editor_items(repair_id);
    if (lines_->editor_items().empty()) style::set_field_text(e_final, stored_gross);
}

void RepairEditorPage::prepare_item_source(const QString& item_type, bool silent) {
    lines_->prepare_item_source(item_type, silent);
}

// ---------------------------------------------------------------- suggestions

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

// ---------------------------------------------------------------- actions

void RepairEditorPage::back_to_list() {
    if (!ctx_.can(QStringLiteral("repairs.view"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права просматривать ремонты."));
        return;
    }
    crm_.show_page(QStringLiteral("repairs"));
}

void RepairEditorPage::attach_media() { media_->attach_media(); }

void RepairEditorPage::print_repair_document(const QString& kind) {
    if (!current_repair_id_) {
        ctx_.prompter.info(QStringLiteral("Сначала сохраните ремонт."));
        return;
    }
    crm_.open_order_document(*current_repair_id_, kind);
}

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
    f.selected_customer_id = selected_customer_id_;
    f.lines = lines_->editor_items();
    return f;
}

void RepairEditorPage::save_repair() {
    OrderSaver saver(ctx_.db, ctx_.clock, ctx_.user);
    const SaveResult r =
        saver.save(collect_form(), [this](qint64 id) { return confirm_issue_payment(ctx_, id, &crm_); });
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
    current_repair_id_ = r.repair_id;
    selected_customer_id_ = r.customer_id;
    editor_payment_method_ = r.payment_method;
    // The hand-over raised the stored paid amount; the form must not carry the old one into
    // the next save.
    if (r.issued) style::set_field_text(e_paid, r.paid_amount);

    crm_.refresh_all();
    if (ctx_.can(QStringLiteral("repairs.view"))) crm_.show_page(QStringLiteral("repairs"));
    if (r.created) crm_.open_order_document(r.repair_id, QStringLiteral("receipt"));
    if (r.issued) crm_.open_order_document(r.repair_id, QStringLiteral("act"));
}

void RepairEditorPage::payment_dialog() {
    PaymentDialog::Initial init;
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
            editor_prepayment_ = f.prepayment;
            editor_payment_method_ = method;
        };
    auto* dialog = new PaymentDialog(init, apply, &crm_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    payment_dialog_ = dialog;
    dialog->show();
}

void RepairEditorPage::repair_history() {
    if (!current_repair_id_) {
        ctx_.prompter.info(QStringLiteral("Сначала сохраните ремонт."));
        return;
    }
    auto* w = new HistoryWindow(ChangeHistory::entries(ctx_.db, *current_repair_id_), &crm_);
    history_window_ = w;
    w->show();
}
