/*
 * Creates the editor's widgets once, in the constructor; orders opened later reuse them. The form
 * area comes first, because entry(), combo(), text_box() and field_label() make children of form_
 * and place() needs its grid. place() also records each widget in rows_ under its row number,
 * which lets show_rows() switch between the short intake form and the full one. Events are
 * connected last, when the fields exist. Rights are read while building, so some buttons are
 * missing for a user who lacks them.
 */
#include "orders/repair_editor_page.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "common/formats.h"
#include "common/vocab.h"
#include "kit/key_shortcuts.h"
#include "kit/limited_text_widget.h"
#include "kit/search_copy_wait.h"
#include "kit/style.h"
#include "kit/suggestion_list_widget.h"
#include "kit/ui_guard.h"
#include "orders/device_history_widget.h"
#include "orders/order_saver.h"
#include "orders/warranty.h"

// The editor's layout: the toolbar, the header bar and the form grid with its fields.

namespace {

// The grid rows that a new order's intake form leaves out.
const int FULL_FORM_ROWS[] = {9, 11, 12, 13, 14, 15, 16, 18};

// The selectors depend on names set in the code below: editorForm, editorHeader, editorTitle,
// formHint and the property "field". An editable combo box contains a QLineEdit that the general
// line edit rule would match too, so a later rule takes its border, padding and minimum height
// away again.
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

// The method starts as PAYMENT_METHOD_NONE so that the member holds a valid choice before
// load_editor() sets it for an order.
RepairEditorPage::RepairEditorPage(AppContext& ctx, Navigation& nav, QWidget* parent)
    : QWidget(parent), ctx_(ctx), nav_(nav), editor_payment_method_(PAYMENT_METHOD_NONE) {
    build_editor();
}

// ---------------------------------------------------------------- layout

QLabel* RepairEditorPage::field_label(const QString& text) {
    auto* l = style::plain_label(text, form_);
    // Matches the selector QLabel[field="true"] in FORM_STYLE. It is set right after creation
    // because a property changed once the style is applied does not restyle the label by itself.
    l->setProperty("field", true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QLineEdit* RepairEditorPage::entry(const QString& placeholder) {
    auto* e = new QLineEdit(form_);
    // The style sheet's 40 pixels of content plus a border of 1 pixel above and below make 42.
    e->setFixedHeight(42);
    e->setPlaceholderText(placeholder);
    return e;
}

QComboBox* RepairEditorPage::combo(const QStringList& items) {
    auto* c = new QComboBox(form_);
    // Makes the box create its inner line edit, which connect_field_events() later uses through
    // lineEdit(). The text may therefore be one that is not in the list.
    c->setEditable(true);
    // Otherwise Enter would add the typed text to the list as a new item.
    c->setInsertPolicy(QComboBox::NoInsert);
    // Suggestions are ours: the box must not complete typed text from its list on its own.
    c->setCompleter(nullptr);
    c->setFixedHeight(42);
    c->setMaxVisibleItems(12);
    // The box's width comes from the form's columns, not from its longest entry.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Together with the policy above, the minimum width is reckoned from six characters, however
    // long the items are.
    c->setMinimumContentsLength(6);
    c->addItems(items);
    return c;
}

QPlainTextEdit* RepairEditorPage::text_box(int height) {
    // The limit is the one OrderSaver declares, so the box and the save work with the same length.
    auto* t = new LimitedTextEdit(OrderSaver::MAX_TEXT_LENGTH, form_);
    t->setFixedHeight(height);
    // Tab moves on to the next field instead of putting a tab character into the text.
    t->setTabChangesFocus(true);
    // Tells the user when a pasted text was shortened, which could otherwise pass unseen.
    t->on_paste_cut = [this] { ctx_.prompter.info(OrderSaver::TEXT_CUT); };
    return t;
}

void RepairEditorPage::place(int row, int column, QWidget* w, int column_span) {
    // The cast holds because build_form_area() gives form_ a QGridLayout. A widget takes one row
    // and column_span columns.
    static_cast<QGridLayout*>(form_->layout())->addWidget(w, row, column, 1, column_span);
    // A widget added to the grid without this record would stay visible when show_rows() hides its
    // row.
    rows_[row].append(w);
}

void RepairEditorPage::build_editor() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(8);
    col->addWidget(build_toolbar());
    // The form area takes the height that the toolbar leaves.
    col->addLayout(build_form_area(), 1);

    place(0, 0, build_header(), 4);
    // Qt's default Tab order follows the creation of the widgets, so the order of these calls, and
    // of the fields within them, is also the way through the form by keyboard. place_lines() comes
    // after the work fields because its callbacks use e_master, e_final and e_warranty.
    place_customer_fields();
    place_device_fields();
    place_work_fields();
    place_lines();
    connect_field_events();
}

QWidget* RepairEditorPage::build_toolbar() {
    auto* tb = style::toolbar(this);
    tb->row()->setContentsMargins(18, 0, 18, 0);
    tb->add(style::button(
        tb, QStringLiteral("Оплата и скидка"), [this] { payment_dialog(); }, true));
    tb->add(style::button(tb, QStringLiteral("История заказа"), [this] { repair_history(); }));
    // The right is read once here; the button is not created without it.
    if (ctx_.can(QStringLiteral("documents.print")))
        tb->add(
            style::button(tb, QStringLiteral("Наклейка"), [this] { print_repair_document(QStringLiteral("label")); }));
    tb->add_stretch();
    return tb;
}

QLayout* RepairEditorPage::build_form_area() {
    scroll_ = new QScrollArea(this);
    // Lets the form take the width of the visible area; otherwise it would keep its own preferred
    // size.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The form fits the page's width at every window size (its bars wrap), so it only ever
    // scrolls up and down.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form_ = new QWidget(scroll_);
    form_->setObjectName(QStringLiteral("editorForm"));
    form_->setStyleSheet(QString::fromUtf8(FORM_STYLE));
    auto* grid = new QGridLayout(form_);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // Columns 1 and 3 hold the fields and share the spare width equally; the label columns 0 and 2
    // take what their texts need.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The grid must already be installed on form_ at this point: QScrollArea does not show a
    // widget that gets its layout later.
    scroll_->setWidget(form_);
    auto* holder = new QHBoxLayout();
    holder->setContentsMargins(8, 0, 8, 8);
    holder->addWidget(scroll_);
    return holder;
}

// Rows 1 to 3: the order's number and date, the customer.
void RepairEditorPage::place_customer_fields() {
    e_ticket = entry();
    // The field takes no more characters than OrderSaver's limit for a ticket.
    e_ticket->setMaxLength(OrderSaver::MAX_TICKET_LENGTH);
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
    // With the right to view customers, the hint shares the right half of the row with the link;
    // without it, the hint fills both columns alone.
    if (ctx_.can(QStringLiteral("customers.view"))) {
        auto* cell = new QWidget(form_);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        hint->setWordWrap(true);  // the link beside it must not widen the right half of the form
        row->addWidget(hint, 1);
        customer_card_link_ = new QPushButton(QStringLiteral("Карточка клиента"), cell);
        customer_card_link_->setFlat(true);
        customer_card_link_->setFocusPolicy(Qt::NoFocus);  // Tab goes from field to field of the intake
        customer_card_link_->setCursor(Qt::PointingHandCursor);
        customer_card_link_->setStyleSheet(
            QStringLiteral(
                "QPushButton { border: none; background: transparent; color: %1; text-decoration: underline; "
                "padding: 0 8px; }")
                .arg(QLatin1String(style::ACCENT)));
        connect(customer_card_link_, &QPushButton::clicked, this,
                [this] { run_guarded([this] { open_customer_card(); }); });
        row->addWidget(customer_card_link_);
        place(3, 2, cell, 2);
    } else {
        place(3, 2, hint, 2);
    }
}

// Rows 4 to 8: the device and the reason it came in.
void RepairEditorPage::place_device_fields() {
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
    // The earlier orders of the device show under its serial number and IMEI.
    auto* imei_box = new QWidget(form_);
    // The IMEI field and the history share one grid cell, so the history needs no row number of
    // its own and is shown and hidden with row 6.
    auto* imei_col = new QVBoxLayout(imei_box);
    imei_col->setContentsMargins(0, 0, 0, 0);
    imei_col->setSpacing(6);
    imei_col->addWidget(e_imei);
    device_history_ = new DeviceHistoryWidget(imei_box);
    imei_col->addWidget(device_history_);
    connect(device_history_, &DeviceHistoryWidget::open_order, this, [this](qint64 id) {
        run_guarded([this, id] {
            // Another order replaces the form: typed changes are not dropped without asking.
            if (has_unsaved_changes() &&
                !ctx_.prompter.ask_default_no(
                    QStringLiteral("В карточке заказа есть несохранённые изменения. Закрыть без сохранения?")))
                return;
            load_editor(id);
        });
    });
    // editingFinished comes on Enter or when the field loses focus, so the history is not looked
    // up for each key. Texts set in code do not emit it, which is why load_editor() refreshes the
    // history itself.
    for (QLineEdit* e : {e_serial, e_imei})
        connect(e, &QLineEdit::editingFinished, this, [this] { run_guarded([this] { refresh_device_history(); }); });
    place(6, 0, field_label(QStringLiteral("IMEI")));
    place(6, 1, imei_box);
    place(6, 2, field_label(QStringLiteral("Комплектация")));
    place(6, 3, e_access);
    // The row grows by the history line below the IMEI; its other fields stay level with the IMEI.
    for (QWidget* w : rows_.value(6)) {
        // Runs after the four calls of place() for row 6, since it finds the widgets through
        // rows_.
        static_cast<QGridLayout*>(form_->layout())->setAlignment(w, Qt::AlignTop);
        // Gives the label the height of an entry, so its vertically centred text lines up with the
        // field beside it.
        if (qobject_cast<QLabel*>(w)) w->setMinimumHeight(42);
    }

    e_appearance = entry();
    e_template = combo();
    place(7, 0, field_label(QStringLiteral("Внешнее состояние")));
    place(7, 1, e_appearance);
    place(7, 2, field_label(QStringLiteral("Шаблон неисправности")));
    place(7, 3, e_template);

    e_issue = text_box(100);
    place(8, 0, field_label(QStringLiteral("Причина обращения")));
    place(8, 1, e_issue, 3);
}

// Rows 9 to 17: status, technician, money and the texts of the work.
void RepairEditorPage::place_work_fields() {
    e_status = combo(STATUS_VALUES);
    e_priority = combo(PRIORITY_VALUES);
    place(9, 0, field_label(QStringLiteral("Статус")));
    place(9, 1, e_status);
    place(9, 2, field_label(QStringLiteral("Приоритет")));
    place(9, 3, e_priority);

    // Created empty: load_editor() fills it for each order, because the technicians offered depend
    // on the order.
    e_master = combo();
    // A long name with " (не активен)" after it does not fit the field of the smallest window.
    connect(e_master, &QComboBox::currentTextChanged, e_master, [this](const QString& t) { e_master->setToolTip(t); });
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
    // Shows the payment status, but collect_form() does not read this box; the amounts and the
    // method are what it passes on.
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
    // Row 17 is not among FULL_FORM_ROWS, so the internal note can be written at the intake too.
    place(17, 0, field_label(QStringLiteral("Внутреннее примечание")));
    place(17, 1, e_notes, 3);
}

// Row 18: the order's lines with its media.
void RepairEditorPage::place_lines() {
    lines_ = new OrderLinesWidget(ctx_, form_);
    // Reads the box when called, so the lines get the technician chosen at that moment and not the
    // one from the time of building.
    lines_->editor_master = [this] { return e_master->currentText(); };
    lines_->write_total = [this](const QString& total) { style::set_field_text(e_final, total); };
    // An order still without a warranty is offered the one of its services; a typed or stored
    // warranty stays as it is.
    lines_->propose_warranty = [this](qint64 days) {
        // With 90 days proposed, a field reading "0" becomes "90" and one reading "30" stays. A
        // proposal of 0 days changes nothing.
        if (days > 0 && formats::read_whole_or(e_warranty->text(), 0) == std::optional<qint64>(0))
            style::set_field_text(e_warranty, QString::number(days));
    };
    // The callbacks hold the page, not media_, so they can be set before media_ is created below;
    // they must not be called until then.
    lines_->attach_media = [this] { attach_media(); };
    media_ = new OrderMediaWidget(ctx_, lines_);
    // Asked for on demand because one media widget serves the orders opened one after another, and
    // a new order gets its id only when saved.
    media_->order_id = [this] { return current_repair_id_; };
    lines_->open_media = [this] { media_->open_media(); };
    // Requires a child of lines_ named mediaPlace that already has a layout; the media widget is
    // put there instead of getting a grid row.
    lines_->findChild<QWidget*>(QStringLiteral("mediaPlace"))->layout()->addWidget(media_);
    place(18, 0, lines_, 4);
    lines_->prepare_item_source(OrderLinesWidget::SERVICE, true);
    // Row 19 holds nothing and takes the spare height. Without it the rows of the short intake
    // form would be stretched apart to fill the page.
    static_cast<QGridLayout*>(form_->layout())->setRowStretch(19, 1);
}

// The activated signal comes from the user's choice and not from texts set in code, so filling the
// form does not run these handlers; the fill methods call on_type_changed() themselves.
void RepairEditorPage::connect_field_events() {
    // Field events: only a choice from the list acts; key releases refresh the suggestions.
    connect(e_type, &QComboBox::activated, this, [this] { run_guarded([this] { on_type_changed(); }); });
    connect(e_template, &QComboBox::activated, this, [this] { run_guarded([this] { on_template_changed(); }); });
    connect(e_model, &QComboBox::activated, this,
            [this](int i) { run_guarded([this, i] { on_model_selected(e_model->itemText(i)); }); });
    connect(e_customer_name, &QComboBox::activated, this, [this](int i) {
        // The source says which box was used, and the text is taken from the chosen item by its
        // index.
        run_guarded([this, i] { on_customer_selected(CustomerMatcher::Source::Name, e_customer_name->itemText(i)); });
    });
    connect(e_customer_phone, &QComboBox::activated, this, [this](int i) {
        run_guarded([this, i] { on_customer_selected(CustomerMatcher::Source::Phone, e_customer_phone->itemText(i)); });
    });
    customer_wait_ = new SearchCopyWait(ctx_.db, this);
    // An editable box is two widgets, the box and its inner line edit, and events can reach either
    // one, so this page filters both. Each box has its own suggestion list, found through the box
    // as the key.
    for (QComboBox* c : {e_model, e_customer_name, e_customer_phone}) {
        suggestion_lists_.insert(c, new SuggestionListWidget(c));
        c->installEventFilter(this);
        c->lineEdit()->installEventFilter(this);
    }
}

QWidget* RepairEditorPage::build_header() {
    // One row where the form is wide enough; the document and save buttons wrap onto a second
    // row (at its right) where it is not.
    auto* bar = style::toolbar(form_);
    // FORM_STYLE uses this name to give the buttons of this bar a narrower padding than those
    // elsewhere.
    bar->setObjectName(QStringLiteral("editorHeader"));
    bar->row()->setContentsMargins(0, 0, 0, 6);
    bar->row()->setSpacing(6);
    QPushButton* back = bar->add(style::button(bar, QStringLiteral("← К списку"), [this] { back_to_list(); }));
    // Escape goes back to the list, once an open list of suggestions has been closed by it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, [this, back] {
        // The first visible list takes the key press and ends the handler, so leaving the editor
        // needs a second press.
        for (SuggestionListWidget* list : std::as_const(suggestion_lists_))
            if (list->isVisible()) {
                list->hide();
                return;
            }
        // Goes through the button, so the key and the mouse share one path into back_to_list()
        // with its checks.
        back->click();
    });
    // Works wherever the focus is in the window, unlike the save shortcut below.
    escape->setContext(Qt::WindowShortcut);
    keys::name_in_tooltip(back, Qt::Key_Escape);
    bar->add(style::button(
        bar, QStringLiteral("Фото / видео"), [this] { attach_media(); }, true));
    // A placeholder until fill_new() or fill_stored() writes the title of the order.
    title_ = style::plain_label(QStringLiteral("Новый ремонт"), bar);
    title_->setObjectName(QStringLiteral("editorTitle"));
    title_->setFont(style::font(18, true));
    bar->add_spacing(8);
    bar->add(title_);
    // Label and button start without text because they depend on the order; load_editor() and
    // save_repair() call refresh_warranty_header() once the order is known.
    warranty_label_ = bar->add(style::plain_label(QString(), bar));
    warranty_origin_ = bar->add(style::button(bar, QString(), [this] { open_warranty_origin(); }));
    bar->add_stretch();
    // Without this right warranty_button_ is not set here, so code that uses the pointer has to
    // allow for that.
    if (ctx_.can(QStringLiteral("repairs.create")))
        warranty_button_ = bar->add(style::button(bar, Warranty::BUTTON, [this] { start_warranty_repair(); }));
    if (ctx_.can(QStringLiteral("documents.print"))) {
        const std::pair<const char*, const char*> docs[] = {{"Квитанция", "receipt"},
                                                            {"Акт приёма-передачи", "handover"},
                                                            {"Гарантийный талон", "warranty"},
                                                            {"Акт работ", "act"}};
        for (const auto& [text, kind] : docs) {
            // The click comes long after this loop has ended, so the lambda keeps its own copy of
            // the kind.
            const QString k = QString::fromLatin1(kind);
            bar->add(style::button(bar, QString::fromUtf8(text), [this, k] { print_repair_document(k); }));
        }
    }
    // Either right is enough, because the same button saves new and stored orders and the page is
    // built before it is known which will be opened.
    if (ctx_.can(QStringLiteral("repairs.edit")) || ctx_.can(QStringLiteral("repairs.create"))) {
        QPushButton* save = style::button(
            bar, QStringLiteral("Сохранить ремонт"), [this] { save_repair(); }, true);
        bar->add(save);
        // The intake is done from the keyboard: Ctrl+S saves from any field of the form.
        auto* shortcut = new QShortcut(QKeySequence::Save, this);
        // Needs the focus inside this page. load_editor() provides it by focusing the customer's
        // name or the scroll area.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Clicking the button, rather than calling save_repair() directly, means the shortcut does
        // nothing while the button is disabled.
        connect(shortcut, &QShortcut::activated, save, &QPushButton::click);
        keys::name_in_tooltip(save, QKeySequence::Save);
    }
    return bar;
}

// Switches only the rows in FULL_FORM_ROWS. Row 10 is not among them, so technician and planned
// date stay in the intake form. Hiding a widget keeps its content, which collect_form() still
// reads.
void RepairEditorPage::show_rows(bool full) {
    for (int r : FULL_FORM_ROWS)
        for (QWidget* w : rows_.value(r)) w->setVisible(full);
}

bool RepairEditorPage::row_shown(int row) const {
    const auto ws = rows_.value(row);
    // Uses isHidden() because isVisible() is also false while the page itself is not on screen.
    // The first widget speaks for its row, since show_rows() treats the widgets of a row alike; a
    // row without widgets counts as not shown.
    return !ws.isEmpty() && !ws.first()->isHidden();
}
