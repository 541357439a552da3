/*
 * Shows the customers page: a row of fields for adding, a searchable table, and a card for viewing
 * and editing the chosen customer. `loaded_` is the centre of it: `show_card()` fills it from the
 * database, and saving, merging and deleting act on that snapshot, not on the selected row.
 * Selecting a row leads through its id to `show_card()`, and the actions end in
 * `refresh_customers()`, which rebuilds the table and reads the card again. Editing controls
 * depend on one permission, tested both when they are built and when they are used.
 */
#include "reference/customers_page.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "common/formats.h"
#include "kit/navigation.h"
#include "kit/style.h"
#include "reference/customer_list_model.h"
#include "reference/customer_search.h"

namespace {

const QString EDIT = QStringLiteral("customers.edit");

// Adds the ID because names may repeat, and the merge and delete questions must tell namesakes
// apart.
QString named(const Customer& c) {
    return QStringLiteral("«") + c.full_name + QStringLiteral("» (ID ") + QString::number(c.id) + QLatin1Char(')');
}

}  // namespace

CustomersPage::CustomersPage(AppContext& ctx, Navigation& nav, QWidget* parent)
    : QWidget(parent), ctx_(ctx), nav_(nav) {
    // The part of the heading row right of the last column takes the heading colour too.
    setStyleSheet(QStringLiteral("QHeaderView { background: #F7F8FB; border: none; }"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 18, 18, 18);
    col->setSpacing(18);

    // Every field keeps 8 px on both sides (none left of the first), so neighbours stand 16 px apart.
    style::ToolBar* bar = style::toolbar(this);
    bar->row()->setSpacing(16);
    name_ = bar->add(style::toolbar_entry(bar, QStringLiteral("ФИО"), 220));
    phone_ = bar->add(style::toolbar_entry(bar, QStringLiteral("Телефон"), 170));
    email_ = bar->add(style::toolbar_entry(bar, QStringLiteral("E-mail"), 220));
    notes_ = bar->add(style::toolbar_entry(bar, QStringLiteral("Примечание"), 260));
    if (ctx_.can(EDIT))
        add_button_ = bar->add(style::button(
            bar, QStringLiteral("Добавить клиента"), [this] { add_customer(); }, true));
    bar->add_stretch();
    col->addWidget(bar);

    auto* body = new QHBoxLayout();
    body->setSpacing(18);
    auto* list = new QVBoxLayout();
    list->setSpacing(10);
    search_ = style::toolbar_entry(this, QStringLiteral("Поиск: ФИО, телефон, e-mail"));
    // Same limit as the cursor's, so the field does not accept text that the search would cut off.
    search_->setMaxLength(CustomerCursor::SEARCH_MAX_LENGTH);
    search_->setClearButtonEnabled(true);
    // Each edit of the text starts a new cursor from the newest customer; the card stays as it is.
    connect(search_, &QLineEdit::textChanged, this, [this] { reload_table(); });
    list->addWidget(search_);

    model_ = new CustomerListModel(this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    style::setup_table(table_);
    style::fit_columns(table_, {60, 260, 150, 220, 420}, 4, {0, 2});
    // Connected after `setModel()`, because that call gives the view the selection model used
    // here. When no row is current, `id_at()` returns nothing and the card is emptied.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) { show_card(model_->id_at(now.row())); });
    list->addWidget(table_, 1);
    body->addLayout(list, 3);
    body->addWidget(build_card(), 2);
    col->addLayout(body, 1);
    // Puts the card into its empty state; the widgets from `build_card()` must exist by then.
    show_card(std::nullopt);
}

// Builds the card's widgets and stores them in members; their contents come later from
// `show_card()`. Save, delete and merge controls are created only with the edit permission, so
// code touching them must allow for their absence.
QWidget* CustomersPage::build_card() {
    auto* card = new QWidget(this);
    // Narrow enough at the smallest window to leave the table room for whole names.
    card->setMinimumWidth(400);
    card->setMaximumWidth(480);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    card_title_ = style::plain_label(QString(), card);
    card_title_->setFont(style::font(11, true));
    v->addWidget(card_title_);

    auto* form = new QFormLayout();
    form->setSpacing(6);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Takes the member pointer by reference, so that one call both creates the field and stores
    // it. Without the permission the text is read-only but can still be selected and copied.
    auto field = [&](const QString& label, QLineEdit*& e) {
        e = style::toolbar_entry(card, label);
        e->setReadOnly(!ctx_.can(EDIT));
        form->addRow(label, e);
    };
    field(QStringLiteral("ФИО"), card_name_);
    field(QStringLiteral("Телефон"), card_phone_);
    field(QStringLiteral("E-mail"), card_email_);
    field(QStringLiteral("Примечание"), card_notes_);
    v->addLayout(form);

    if (ctx_.can(EDIT)) {
        auto* buttons = new QHBoxLayout();
        save_button_ = style::button(
            card, QStringLiteral("Сохранить клиента"), [this] { save_customer(); }, true);
        delete_button_ = style::button(card, QStringLiteral("Удалить клиента"), [this] { delete_customer(); });
        buttons->addWidget(save_button_);
        buttons->addWidget(delete_button_);
        buttons->addStretch();
        v->addLayout(buttons);
        delete_reason_ = style::plain_label(QString(), card);
        delete_reason_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(style::MUTED_TEXT)));
        v->addWidget(delete_reason_);

        auto* merge = new QHBoxLayout();
        merge_id_ = style::toolbar_entry(card, QStringLiteral("ID клиента-дубля"), 150);
        merge_button_ = style::button(card, QStringLiteral("Присоединить"), [this] { merge_customers(); });
        merge->addWidget(merge_id_);
        merge->addWidget(merge_button_);
        merge->addStretch();
        v->addLayout(merge);
    }

    orders_summary_ = style::plain_label(QString(), card);
    orders_summary_->setFont(style::font(10, true));
    v->addWidget(orders_summary_);
    orders_model_ = new CustomerOrdersModel(this);
    orders_table_ = new QTableView(card);
    orders_table_->setModel(orders_model_);
    style::setup_table(orders_table_);
    style::fit_columns(orders_table_, {70, 88, 110, 84, 70}, 2, {0, 1});
    connect(orders_table_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { open_order(i.row()); });
    v->addWidget(orders_table_, 1);
    return card;
}

std::optional<qint64> CustomersPage::card_id() const {
    return loaded_ ? std::optional<qint64>(loaded_->id) : std::nullopt;
}

// The table comes first, while `loaded_` still names the customer to select again. `show_card()`
// then reads that id from the database; if the customer is gone, the card falls back to its
// prompt.
void CustomersPage::refresh_customers() {
    if (!table_) return;
    reload_table();
    show_card(card_id());
}

// Replaces all rows and starts again at the first page, so the selection has to be restored by id:
// the old row number may now belong to someone else.
void CustomersPage::reload_table() {
    model_->reset(std::make_unique<CustomerCursor>(ctx_.db, search_->text()));
    if (loaded_) select_row_of(loaded_->id);
}

void CustomersPage::select_row_of(qint64 id) {
    const int row = model_->row_of(id);
    // Without the blocker, setting the current row would call `show_card()` and overwrite text
    // being edited in the card, for instance while the user types in the search field.
    const QSignalBlocker b(table_->selectionModel());
    // The customer may be filtered out or on a later page. The card keeps showing him without a
    // selected row.
    if (row < 0) {
        table_->clearSelection();
        return;
    }
    table_->selectRow(row);
    // Makes the row current as well, so keyboard movement starts from it; NoUpdate leaves the
    // selection as set above.
    table_->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
}

// Reads the customer afresh instead of using the table's copy, which may be older. An empty id and
// an id no longer stored both lead to the empty, disabled card.
void CustomersPage::show_card(std::optional<qint64> id) {
    loaded_ = id ? Customers(ctx_.db, ctx_.clock).find(*id) : std::nullopt;
    const bool shown = loaded_.has_value();
    card_title_->setText(shown ? QStringLiteral("Клиент ID ") + QString::number(loaded_->id)
                               : QStringLiteral("Выберите клиента в таблице"));
    const std::pair<QLineEdit*, QString> fields[] = {{card_name_, shown ? loaded_->full_name : QString()},
                                                     {card_phone_, shown ? loaded_->phone : QString()},
                                                     {card_email_, shown ? loaded_->email : QString()},
                                                     {card_notes_, shown ? loaded_->notes : QString()}};
    for (const auto& [e, text] : fields) {
        e->setText(text);
        // Setting text leaves the cursor at its end, which would show the tail of a long name or
        // note instead of its beginning.
        e->setCursorPosition(0);
        e->setEnabled(shown);
    }
    std::vector<CustomerOrder> orders;
    if (shown) orders = Customers(ctx_.db, ctx_.clock).orders_of(loaded_->id);
    // Sums what was paid, whereas the amount column lists `final_cost`; the two need not agree.
    // Rounding once after the loop removes the small errors of adding doubles.
    double paid = 0;
    for (const CustomerOrder& o : orders) paid += o.paid_amount;
    orders_summary_->setText(shown ? QStringLiteral("Заказов: ") + QString::number(orders.size()) +
                                         QStringLiteral(" · оплачено: ") + formats::money2(formats::round2(paid))
                                   : QString());
    // Taken before the vector is moved into the model, since the button state below still needs
    // it.
    const qint64 count = qint64(orders.size());
    orders_model_->set_orders(std::move(orders));
    // `save_button_` stands for the whole group of editing controls: `build_card()` creates them
    // together or not at all.
    if (!save_button_) return;
    save_button_->setEnabled(shown);
    merge_id_->setEnabled(shown);
    merge_button_->setEnabled(shown);
    // Mirrors the rule in `delete_customer()` of `Customers`, which makes the final decision. The
    // reason goes into a label as well as the tooltip, so it can be read without hovering.
    delete_button_->setEnabled(shown && count == 0);
    const QString why = shown && count > 0 ? QStringLiteral("Удалить нельзя: у клиента есть заказы (") +
                                                 QString::number(count) + QLatin1Char(')')
                                           : QString();
    delete_button_->setToolTip(why);
    delete_reason_->setText(why);
}

void CustomersPage::add_customer() {
    if (!ctx_.can(EDIT)) {
        ctx_.prompter.warning(QStringLiteral("Нет права изменять клиентов."));
        return;
    }
    const auto id =
        Customers(ctx_.db, ctx_.clock).add_customer(name_->text(), phone_->text(), email_->text(), notes_->text());
    // The fields are left filled here, so the user can complete the entry; they are cleared only
    // after a successful insert.
    if (!id) {
        ctx_.prompter.warning(QStringLiteral("Введите ФИО и телефон."));
        return;
    }
    for (QLineEdit* e : {name_, phone_, email_, notes_}) e->clear();
    refresh_customers();
}

// Works from the id alone, so the customer need not match the current search or be on a page
// already read. In that case the card opens with no row selected.
void CustomersPage::open_customer(qint64 id) {
    nav_.show_page(QStringLiteral("customers"));
    show_card(id);
    select_row_of(id);
}

void CustomersPage::save_customer() {
    if (!ctx_.can(EDIT)) {
        ctx_.prompter.warning(QStringLiteral("Нет права изменять клиентов."));
        return;
    }
    if (!loaded_) return;
    // Passes the snapshot along with the typed texts, so that a change made since the card was
    // filled can be detected.
    const auto result = Customers(ctx_.db, ctx_.clock)
                            .update_customer(ctx_.user_id(), *loaded_, card_name_->text(), card_phone_->text(),
                                             card_email_->text(), card_notes_->text());
    switch (result) {
        case Customers::Edit::Missing:
            ctx_.prompter.warning(QStringLiteral("Введите ФИО и телефон клиента."));
            // Returns without a refresh, because reloading the card would discard what the user
            // has typed. The other outcomes go on to show the stored data.
            return;
        case Customers::Edit::Gone:
            ctx_.prompter.warning(QStringLiteral("Клиент не найден: его уже удалили."));
            break;
        case Customers::Edit::ChangedMeanwhile:
            ctx_.prompter.warning(
                QStringLiteral("Данные клиента изменились, пока шла правка. Показаны сохранённые данные; "
                               "внесите правку ещё раз."));
            break;
        case Customers::Edit::Saved:
        case Customers::Edit::Unchanged:
            break;
    }
    refresh_customers();
}

void CustomersPage::merge_customers() {
    if (!ctx_.can(EDIT)) {
        ctx_.prompter.warning(QStringLiteral("Нет права изменять клиентов."));
        return;
    }
    if (!loaded_) return;
    // Text that gives no number and a number that matches no customer end in the same message.
    const auto other_id = formats::read_whole(merge_id_->text());
    Customers customers(ctx_.db, ctx_.clock);
    const auto other = other_id ? customers.find(*other_id) : std::nullopt;
    if (!other) {
        ctx_.prompter.warning(QStringLiteral("Клиент с таким ID не найден."));
        return;
    }
    if (other->id == loaded_->id) {
        ctx_.prompter.warning(QStringLiteral("Нельзя объединить клиента с самим собой."));
        return;
    }
    // Names both customers and the order count, because the direction matters: the one whose ID
    // was typed disappears, the one on the card remains.
    const QString question = QStringLiteral("Присоединить клиента ") + named(*other) + QStringLiteral(" к клиенту ") +
                             named(*loaded_) + QStringLiteral("? Заказов перейдёт: ") +
                             QString::number(customers.order_count(other->id)) + QStringLiteral(". Клиент ") +
                             named(*other) + QStringLiteral(" будет удалён.");
    if (!ctx_.prompter.ask_default_no(question)) return;
    // Either customer may have been deleted while the question was open, so the merge looks both
    // up again and can still report Gone.
    if (customers.merge(ctx_.user_id(), loaded_->id, other->id).outcome == Customers::Merge::Gone)
        ctx_.prompter.warning(QStringLiteral("Клиент не найден: его уже удалили."));
    merge_id_->clear();
    refresh_customers();
}

void CustomersPage::delete_customer() {
    if (!ctx_.can(EDIT)) {
        ctx_.prompter.warning(QStringLiteral("Нет права изменять клиентов."));
        return;
    }
    if (!loaded_) return;
    if (!ctx_.prompter.ask_default_no(QStringLiteral("Удалить клиента ") + named(*loaded_) + QLatin1Char('?'))) return;
    // Orders may have arrived since the button was enabled. Gone gets no message: the refresh
    // below empties the card, which is the result the user asked for.
    if (Customers(ctx_.db, ctx_.clock).delete_customer(ctx_.user_id(), loaded_->id) == Customers::Delete::HasOrders)
        ctx_.prompter.warning(QStringLiteral("Удалить нельзя: у клиента есть заказы."));
    refresh_customers();
}

// The table shows the model directly, without a sorting layer, so the clicked row is also the
// position in `orders()`. The repair is opened by its id, not by the displayed ticket number.
void CustomersPage::open_order(int row) {
    const auto& orders = orders_model_->orders();
    if (row < 0 || row >= int(orders.size())) return;
    nav_.open_repair(orders[size_t(row)].id);
}
