#include "orders/order_list_page.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "common/vocab.h"
#include "kit/key_shortcuts.h"
#include "kit/navigation.h"
#include "kit/search_copy_wait.h"
#include "kit/style.h"
#include "kit/toolbar_field_widget.h"
#include "kit/ui_guard.h"
#include "orders/handover_dialog.h"
#include "orders/order_list_columns_widget.h"
#include "orders/order_list_model.h"
#include "orders/order_scan.h"
#include "orders/repair_editor_page.h"
#include "orders/status_dialog.h"
#include "store/db.h"
#include "store/search_index.h"

namespace {

// From this many orders on, every column's order is read ahead on a thread; on a smaller file
// it is read at once on the window's thread when a heading is first clicked, in a few
// milliseconds.
constexpr size_t ORDERINGS_AHEAD_FROM = 50000;
constexpr int ORDERING_POLL_MS = 40;

QLabel* filter_label(const QString& text, QWidget* parent) {
    auto* l = style::plain_label(text, parent);
    l->setStyleSheet(QStringLiteral("color: #49657A;"));
    return l;
}

QComboBox* drop_down(QWidget* parent, const QStringList& items, int width) {
    auto* c = new QComboBox(parent);
    c->addItems(items);
    c->setFixedWidth(width);
    c->setFixedHeight(32);
    return c;
}

}  // namespace

OrderListPage::OrderListPage(AppContext& ctx, Navigation& nav, QWidget* parent)
    : QWidget(parent), ctx_(ctx), nav_(nav), confirm_handover_([this](const HandoverInfo& info, QWidget* over) {
          return confirm_issue_payment(ctx_, info, over);
      }) {
    build_repairs();
}

void OrderListPage::build_repairs() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 18, 18, 18);
    col->setSpacing(12);

    auto* bar = style::toolbar(this);
    if (ctx_.can(QStringLiteral("repairs.create")))
        keys::press_on(bar->add(style::button(
                           bar, QStringLiteral("+ Новый заказ"), [this] { nav_.new_repair(); }, true)),
                       QKeySequence::New);
    keys::name_in_tooltip(bar->add(style::button(bar, QStringLiteral("Открыть"), [this] { nav_.open_repair(); })),
                          Qt::Key_Enter);
    // F5 is the main window's: it reloads whatever page is on screen.
    keys::name_in_tooltip(bar->add(style::button(bar, QStringLiteral("Обновить"), [this] { refresh_repairs(); })),
                          Qt::Key_F5);
    if (ctx_.can(QStringLiteral("repairs.status"))) {
        status_box_ = bar->add(drop_down(bar, STATUS_VALUES, 190));
        status_box_->setCurrentText(QStringLiteral("В ремонте"));
        bar->add(style::button(
            bar, QStringLiteral("Сменить статус"), [this] { change_status_quick(); }, true));
    }
    bar->add_stretch();
    search_ = bar->add(new ToolbarFieldWidget(bar, QStringLiteral("Поиск по заказу, клиенту, модели…"), 300));
    search_->setMaxLength(OrderList::SEARCH_MAX_LENGTH);
    // Searched when the text changes; Shift, the arrows and the like change nothing. Right after
    // sign-in the search may wait for the copy of the search tables, without holding up typing.
    search_wait_ = new SearchCopyWait(ctx_.db, this);
    count_wait_ = new SearchCopyWait(ctx_.db, this);
    ordering_wait_ = new QTimer(this);
    ordering_wait_->setSingleShot(true);
    ordering_wait_->setInterval(ORDERING_POLL_MS);
    connect(ordering_wait_, &QTimer::timeout, this, [this] { run_guarded([this] { refresh_repairs(); }); });
    const auto search = [this] {
        const auto refresh = [this] { run_guarded([this] { refresh_repairs(); }); };
        // Without a search text the list reads the orders themselves, not the copy.
        if (search_->text().trimmed().isEmpty()) {
            search_wait_->cancel();
            refresh();
        } else {
            search_wait_->run(refresh);
        }
    };
    connect(search_, &QLineEdit::textChanged, this, search);
    connect(search_, &QLineEdit::returnPressed, this, [this] { run_guarded([this] { open_scanned_order(); }); });
    auto* find = new QShortcut(QKeySequence::Find, search_, this, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
    find->setContext(Qt::WindowShortcut);
    keys::name_in_tooltip(search_, QKeySequence::Find);
    col->addWidget(bar);

    auto* filters = new QWidget(this);
    auto* fr = new QHBoxLayout(filters);
    fr->setContentsMargins(0, 0, 0, 0);
    fr->setSpacing(8);
    fr->addWidget(filter_label(QStringLiteral("Сотрудник:"), filters));
    employee_filter_ = drop_down(filters, {EMPLOYEE_FILTER_ALL}, 210);
    fr->addWidget(employee_filter_);
    fr->addSpacing(10);
    fr->addWidget(filter_label(QStringLiteral("Статус:"), filters));
    status_filter_ =
        drop_down(filters, QStringList{STATUS_FILTER_ALL} + STATUS_VALUES + QStringList{STATUS_FILTER_WAITING}, 190);
    // Wide enough for the entry shown, the long last one included.
    status_filter_->setMaximumWidth(QWIDGETSIZE_MAX);
    status_filter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fr->addWidget(status_filter_);
    fr->addStretch(1);
    col->addWidget(filters);
    // A technician starts at his own orders.
    if (ctx_.role() == QLatin1String("master"))
        for (const EmployeeFilter& e : OrderList::employee_filter_map(ctx_.db))
            if (e.kind == EmployeeFilter::Kind::User && e.user_id == ctx_.user_id())
                employee_filter_->setItemText(0, e.label);
    connect(employee_filter_, &QComboBox::activated, this, search);
    connect(status_filter_, &QComboBox::activated, this, search);

    model_ = new OrderListModel(this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    style::setup_table(table_);
    QList<int> widths;
    for (int c = 0; c < OrderListModel::COLUMN_COUNT; ++c) widths << OrderListModel::column_width(c);
    // The status is read whole: on one line where there is room, else on two (never narrower).
    widths[OrderListModel::Status] = std::max(widths[OrderListModel::Status], OrderListModel::status_width(table_));
    // The complaint gives way first in a window too narrow for the design widths; the ticket, the
    // date and the phone are read whole or not at all, so they keep their widths.
    style::fit_columns(table_, widths, OrderListModel::Issue,
                       {OrderListModel::Ticket, OrderListModel::Date, OrderListModel::Phone},
                       {{int(OrderListModel::Status), OrderListModel::status_least_width(table_)}});
    table_->setItemDelegateForColumn(OrderListModel::Issue, new style::FirstLineDelegate(table_));
    table_->setItemDelegateForColumn(OrderListModel::Status, new WrappedTextDelegate(table_));
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { run_guarded([this, column] { sort_by_column(column); }); });
    columns_ = new OrderListColumns(table_, QDir(ctx_.data_dir).filePath(QStringLiteral("ui_state.ini")),
                                    ctx_.user.text(u"username"));
    col->addWidget(table_, 1);
    // Enter on a row opens it, as "Открыть" does.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* open = new QShortcut(QKeySequence(key), table_, this, [this] { nav_.open_repair(); });
        open->setContext(Qt::WidgetShortcut);
    }
    connect(table_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { run_guarded([this, index] { edit_status_inline(index); }); });
}

bool OrderListPage::search_waiting() const { return search_wait_->waiting(); }

void OrderListPage::show_employee_filter() {
    QStringList labels;
    for (const EmployeeFilter& e : listing_.employee_map) labels << e.label;
    QStringList shown;
    for (int i = 0; i < employee_filter_->count(); ++i) shown << employee_filter_->itemText(i);
    const QSignalBlocker block(employee_filter_);
    if (shown != labels) {
        employee_filter_->clear();
        employee_filter_->addItems(labels);
    }
    employee_filter_->setCurrentIndex(std::max(0, int(labels.indexOf(listing_.employee.label))));
}

void OrderListPage::refresh_repairs() {
    const std::optional<qint64> selected = selected_repair_id();
    const int shown = model_->rowCount();
    // The list knows its length from the search copy. Right after sign-in, while the copy is
    // still being read, the newest orders are read page by page from the database meanwhile, and
    // the list is read again once the copy is in.
    const SearchMirror& mirror = ctx_.db.search_mirror();
    const bool known_length = mirror.loaded() || !mirror.loading() || sort_ != OrderSort{};
    // The remembered label falls back to "Все сотрудники" when it is no longer in the map.
    OrderList::read_listing(ctx_.db, search_->text(), status_filter_->currentText(), employee_filter_->currentText(),
                            listing_, !known_length, date_str(ctx_.clock));
    show_employee_filter();
    if (known_length) {
        count_wait_->cancel();
        // Every column's order is read ahead once the search copy is in; a click on a heading
        // before its order is in keeps the rows in view until then.
        const bool large = mirror.loaded() && mirror.orders().size() >= ORDERINGS_AHEAD_FROM;
        if (large) orderings_.prepare(ctx_.db.path(), mirror.version());
        if (large && orderings_.pending(sort_.by) && model_->rowCount() > 0) {
            ordering_wait_->start();
            return;
        }
        OrderListQuery query =
            OrderList::query_for(search_->text().left(OrderList::SEARCH_MAX_LENGTH), status_filter_->currentText(),
                                 listing_.employee, date_str(ctx_.clock));
        // The waiting orders depend on completion days the copy in memory does not hold: read afresh.
        OrderList::read_waiting(ctx_.db, query);
        // After a save the list in view is brought up to date by the orders it changed.
        const OrderPages* shown_pages = model_->pages();
        std::shared_ptr<OrderPages> pages;
        if (shown_pages && !query.waiting_on && shown_pages->sort() == sort_ &&
            shown_pages->query().search == query.search && shown_pages->query().status == query.status &&
            shown_pages->query().employee.kind == query.employee.kind &&
            shown_pages->query().employee.user_id == query.employee.user_id)
            pages = OrderPages::after_writes(*shown_pages);
        if (!pages) pages = std::make_shared<OrderPages>(ctx_.db, query, sort_, orderings_);
        model_->show_pages(std::move(pages));
    } else {
        model_->take_rows(listing_.rows, listing_.cursor);
        count_wait_->run([this] { run_guarded([this] { refresh_repairs(); }); });
    }
    if (selected) select_order(*selected, shown);
}

std::optional<OrderSort::By> OrderListPage::sort_of_column(int column) {
    using By = OrderSort::By;
    switch (column) {
        case OrderListModel::Ticket:
            return By::Ticket;
        case OrderListModel::Date:
            return By::Date;
        case OrderListModel::Client:
            return By::Client;
        case OrderListModel::Phone:
            return By::Phone;
        case OrderListModel::Device:
            return By::Device;
        case OrderListModel::ModelCol:
            return By::Model;
        case OrderListModel::Status:
            return By::Status;
        case OrderListModel::Master:
            return By::Master;
        case OrderListModel::Cost:
            return By::Cost;
        default:
            return std::nullopt;
    }
}

void OrderListPage::sort_by_column(int column) {
    const std::optional<OrderSort::By> by = sort_of_column(column);
    if (by) {
        if (sort_.by != *by)
            sort_ = {*by, false};
        else if (!sort_.descending)
            sort_.descending = true;
        else
            sort_ = {};
        refresh_repairs();
        // The selected order stays in view; without one the list starts at its first row.
        if (!selected_repair_id()) table_->scrollToTop();
    }
    show_sort_indicator();
}

void OrderListPage::show_sort_indicator() {
    int column = -1;
    for (int c = 0; c < OrderListModel::COLUMN_COUNT && sort_.by != OrderSort::By::Id; ++c)
        if (sort_of_column(c) == sort_.by) column = c;
    model_->set_sort_mark(column, sort_.descending);
}

void OrderListPage::show_waiting() {
    {
        const QSignalBlocker block(search_);
        search_->clear();
    }
    search_wait_->cancel();
    employee_filter_->setCurrentIndex(employee_filter_->findText(EMPLOYEE_FILTER_ALL));
    status_filter_->setCurrentIndex(status_filter_->findText(STATUS_FILTER_WAITING));
    refresh_repairs();
}

void OrderListPage::select_order(qint64 id, int within) {
    // The selected order stays selected if it is still listed (with a list of unknown length:
    // among as many rows as were read before).
    int row = model_->row_of(id);
    while (row < 0 && model_->rowCount() < within && model_->canFetchMore(QModelIndex())) {
        model_->fetchMore(QModelIndex());
        row = model_->row_of(id);
    }
    if (row < 0) return;
    const QModelIndex index = model_->index(row, 0);
    table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::optional<qint64> OrderListPage::selected_repair_id() const {
    const auto row = style::selected_row(table_);
    if (!row) return std::nullopt;
    return model_->id_at(*row);
}

bool OrderListPage::open_scanned_order() {
    const OrderScan::Result scan = OrderScan::find(ctx_.db, search_->text());
    if (!scan.is_code) return false;
    search_->clear();
    refresh_repairs();
    if (!scan.repair_id) {
        ctx_.prompter.warning(QStringLiteral("Заказ из QR-кода не найден."));
        return true;
    }
    if (!ctx_.can(QStringLiteral("repairs.view"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права просматривать ремонты."));
        return true;
    }
    nav_.show_repair(*scan.repair_id);
    return true;
}

void OrderListPage::after_status_change(qint64 id, const QString& new_status) {
    // The commit has refreshed the list already (see CRM::watch_pages).
    if (new_status == STATUS_ISSUED) nav_.open_order_document(id, QStringLiteral("act"));
}

void OrderListPage::change_status_quick() {
    if (!ctx_.can(QStringLiteral("repairs.status"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права менять статус ремонтов."));
        return;
    }
    const std::optional<qint64> id = selected_repair_id();
    if (!id) {
        ctx_.prompter.info(QStringLiteral("Выберите ремонт в таблице."));
        return;
    }
    const QString new_status = status_box_ ? status_box_->currentText() : QString();
    const auto result =
        OrderList::change_status(ctx_.db, ctx_.clock, ctx_.user_id(), *id, new_status, COMMENT_QUICK_STATUS,
                                 [&](const HandoverInfo& info) { return confirm_handover_(info, nav_.host_window()); });
    if (result == OrderList::StatusChange::ChangedMeanwhile) ctx_.prompter.warning(OrderList::CHANGED_MEANWHILE);
    if (result == OrderList::StatusChange::Changed) after_status_change(*id, new_status);
}

void OrderListPage::edit_status_inline(const QModelIndex& index) {
    // An index from before a reload may point past the rows now listed.
    if (!index.isValid() || index.row() >= model_->rowCount()) return;
    if (index.column() != OrderListModel::Status || !ctx_.can(QStringLiteral("repairs.status"))) {
        nav_.open_repair();
        return;
    }
    const qint64 id = model_->id_at(index.row());
    const std::optional<Row> before = OrderList::read_order(ctx_.db, id);
    if (!before) return;

    StatusDialog dialog(before->text(u"ticket_no"), before->text(u"status"), nav_.host_window());
    dialog.set_on_save([&] {
        const QString chosen = dialog.chosen_status();
        // The "before" row of the change is read again inside its transaction.
        const auto result =
            OrderList::change_status(ctx_.db, ctx_.clock, ctx_.user_id(), id, chosen, COMMENT_INLINE_STATUS,
                                     [&](const HandoverInfo& info) { return confirm_handover_(info, &dialog); });
        switch (result) {
            case OrderList::StatusChange::ChangedMeanwhile:
                ctx_.prompter.warning(OrderList::CHANGED_MEANWHILE);
                return;
            case OrderList::StatusChange::Declined:
                // A declined hand-over leaves the dialog open for another choice, unless the
                // order is gone meanwhile.
                if (!OrderList::read_order(ctx_.db, id)) dialog.reject();
                return;
            case OrderList::StatusChange::Changed:
                after_status_change(id, chosen);
                dialog.accept();
                return;
            case OrderList::StatusChange::Unchanged:
                dialog.accept();
                return;
            case OrderList::StatusChange::Gone:
                dialog.reject();
                return;
        }
    });
    ctx_.prompter.exec_dialog(dialog);
}
