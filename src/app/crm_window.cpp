#include "app/crm_window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdlib>
#include <type_traits>

#include "app/dashboard_page.h"
#include "common/app_info.h"
#include "common/formats.h"
#include "common/paths.h"
#include "documents/order_documents.h"
#include "documents/order_pdf.h"
#include "kit/logo.h"
#include "kit/style.h"
#include "kit/ui_guard.h"
#include "maintenance/backups.h"
#include "maintenance/data_transfer_dialog.h"
#include "maintenance/tools_page.h"
#include "maintenance/update_dialog.h"
#include "money/cash_page.h"
#include "money/employees_page.h"
#include "money/masters_page.h"
#include "money/masters_pay.h"
#include "orders/order_list_page.h"
#include "orders/repair_editor_page.h"
#include "reference/catalogs_page.h"
#include "reference/customers_page.h"
#include "reference/services_page.h"
#include "stock/inventory_page.h"
#include "store/search_index.h"

namespace {

struct PageInfo {
    const char* key;
    const char* title;
    const char* icon;
};

// The pages in navigation order; the order editor has no entry.
const PageInfo PAGE_TABLE[] = {
    {"analytics", "Dashboard", "\u25A6"},      {"repairs", "Заказы", "\U0001F527"},
    {"repair_editor", "Карточка заказа", ""},  {"customers", "Клиенты", "\U0001F465"},
    {"catalogs", "Справочники", "\u25A4"},     {"services", "Услуги", "\u25C8"},
    {"inventory", "Склад", "\U0001F4E6"},      {"cash", "Касса", "\u20BD"},
    {"employees", "Сотрудники", "\U0001F464"}, {"masters", "Мастера / Зарплата", "\u2605"},
    {"tools", "Настройки", "\u2699"},
};

const PageInfo* page_info(const QString& key) {
    for (const PageInfo& p : PAGE_TABLE)
        if (key == QLatin1String(p.key)) return &p;
    return nullptr;
}

QString nav_style(bool selected) {
    return selected ? QStringLiteral(
                          "QPushButton { background: #087FC4; color: white; border: none; border-radius: 11px;"
                          " text-align: left; padding-left: 14px; }")
                    : QStringLiteral(
                          "QPushButton { background: transparent; color: #CDD2DC; border: none;"
                          " border-radius: 11px; text-align: left; padding-left: 14px; }"
                          "QPushButton:hover { background: #1467A8; }");
}

}  // namespace

QString page_title(const QString& key) {
    const PageInfo* p = page_info(key);
    return p ? QString::fromUtf8(p->title) : QString();
}

CRM::CRM(DB& db, UserRecord user, const AppServices& services, QWidget* parent)
    : QWidget(parent), ctx_(db, std::move(user), services) {
    setObjectName(QStringLiteral("crmWindow"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#crmWindow { background: #EEF7FC; }"));
    setWindowIcon(QIcon(resource_path(QStringLiteral("assets/logo.ico"))));
    setWindowTitle(APP_NAME + QLatin1Char(' ') + APP_VERSION);
    resize(1540, 900);
    setMinimumSize(1220, 720);

    build_shell();
    run_guarded([this] {
        build_pages();
        show_page(nav_order_.value(0, QStringLiteral("analytics")));
        refresh_all();
    });
    // The order search's copy of the search tables is read meanwhile, off the window's thread.
    ctx_.db.search_mirror().start_loading(ctx_.db.path());

    // Bound to the window: a sign-out before they fire cancels them.
    QTimer::singleShot(2500, this, [this] { check_updates(); });
    QTimer::singleShot(3200, this, [this] { auto_backup(); });
    qApp->installEventFilter(this);
}

CRM::~CRM() {
    qApp->removeEventFilter(this);
    backup_cancel_ = true;
    finish_backup();
}

void CRM::build_shell() {
    auto* shell = new QHBoxLayout(this);
    shell->setContentsMargins(0, 0, 0, 0);
    shell->setSpacing(0);

    auto* sidebar = new QFrame(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(238);
    sidebar->setStyleSheet(QStringLiteral("QFrame#sidebar { background: #082B52; border: none; }"));
    shell->addWidget(sidebar);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);

    auto* logo_row = new QWidget(sidebar);
    auto* lr = new QHBoxLayout(logo_row);
    lr->setContentsMargins(18, 24, 18, 26);
    lr->setSpacing(11);
    lr->addWidget(logo_or_badge(logo_row, 46, 44, 14, 19));
    auto* brand = new QLabel(APP_NAME, logo_row);
    brand->setFont(style::font(16, true));
    brand->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    lr->addWidget(brand);
    lr->addStretch(1);
    side->addWidget(logo_row);

    auto* nav_area = new QWidget(sidebar);
    nav_layout_ = new QVBoxLayout(nav_area);
    nav_layout_->setContentsMargins(12, 0, 12, 0);
    nav_layout_->setSpacing(6);
    nav_layout_->addStretch(1);
    side->addWidget(nav_area, 1);

    auto* card_holder = new QWidget(sidebar);
    auto* ch = new QVBoxLayout(card_holder);
    ch->setContentsMargins(12, 14, 12, 14);
    auto* card = new QFrame(card_holder);
    card->setObjectName(QStringLiteral("userCard"));
    card->setStyleSheet(
        QStringLiteral("QFrame#userCard { background: #0D3D70; border-radius: 18px; }"
                       "QLabel { color: white; background: transparent; }"));
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(14, 11, 14, 12);
    cl->setSpacing(0);
    // The card keeps the sidebar's width: its lines wrap instead of being cut.
    auto* name = style::plain_label(ctx_.user.text(u"full_name"), card);
    name->setFont(style::font(11, true));
    name->setWordWrap(true);
    cl->addWidget(name);
    cl->addSpacing(2);
    auto* role = style::plain_label(ctx_.role() + QStringLiteral(" · ") + ctx_.user.text(u"username"), card);
    role->setFont(style::font(9));
    role->setWordWrap(true);
    cl->addWidget(role);
    cl->addSpacing(7);
    user_stats_ = style::plain_label(QString(), card);
    user_stats_->setObjectName(QStringLiteral("userStats"));
    user_stats_->setFont(style::font(10, true));
    user_stats_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    user_stats_->setWordWrap(true);
    cl->addWidget(user_stats_);
    ch->addWidget(card);
    side->addWidget(card_holder);

    auto* main_area = new QWidget(this);
    auto* ml = new QVBoxLayout(main_area);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(0);
    auto* title_bar = new QWidget(main_area);
    title_bar->setFixedHeight(76);
    auto* tl = new QHBoxLayout(title_bar);
    tl->setContentsMargins(28, 20, 28, 20);
    title_ = new QLabel(title_bar);
    title_->setObjectName(QStringLiteral("pageTitle"));
    title_->setFont(style::font(24, true));
    title_->setStyleSheet(QStringLiteral("color: #171A21;"));
    tl->addWidget(title_);
    tl->addStretch(1);
    auto* version = new QLabel(QStringLiteral("v") + APP_VERSION, title_bar);
    version->setFont(style::font(10));
    version->setStyleSheet(QStringLiteral("color: #9AA1AE;"));
    tl->addWidget(version);
    ml->addWidget(title_bar);

    auto* host_holder = new QWidget(main_area);
    auto* hl = new QVBoxLayout(host_holder);
    hl->setContentsMargins(24, 0, 24, 24);
    auto* host = new QFrame(host_holder);
    host->setObjectName(QStringLiteral("pageHost"));
    auto* host_layout = new QVBoxLayout(host);
    host_layout->setContentsMargins(1, 1, 1, 1);
    host_stack_ = new QStackedWidget(host);
    host_layout->addWidget(host_stack_);
    hl->addWidget(host);
    ml->addWidget(host_holder, 1);
    shell->addWidget(main_area, 1);
}

QFrame* CRM::mkpage(const QString& key) {
    auto* frame = new QFrame(host_stack_);
    frame->setObjectName(QStringLiteral("page"));
    auto* l = new QVBoxLayout(frame);
    l->setContentsMargins(0, 0, 0, 0);
    host_stack_->addWidget(frame);
    pages_.insert(key, frame);
    return frame;
}

template <class P>
P* CRM::build_page(const QString& key) {
    QFrame* frame = pages_.contains(key) ? static_cast<QFrame*>(pages_.value(key)) : mkpage(key);
    P* page = nullptr;
    if constexpr (std::is_constructible_v<P, AppContext&, Navigation&, QWidget*>)
        page = new P(ctx_, static_cast<Navigation&>(*this), frame);
    else
        page = new P(ctx_, frame);
    frame->layout()->addWidget(page);
    return page;
}

QPushButton* CRM::addnav(const QString& text, const QString& key) {
    const PageInfo* info = page_info(key);
    const QString icon = info ? QString::fromUtf8(info->icon) : QString();
    auto* b = new QPushButton(icon + QStringLiteral("  ") + text);
    b->setFixedHeight(40);
    b->setFont(style::font(11, true));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(nav_style(false));
    nav_layout_->insertWidget(nav_layout_->count() - 1, b);
    connect(b, &QPushButton::clicked, this, [this, key] {
        run_guarded([this, key] {
            if (key != current_page_ && !leave_editor()) return;
            show_page(key);
        });
    });
    nav_.insert(key, b);
    nav_order_.append(key);
    return b;
}

void CRM::build_pages() {
    for (const char* key : {"repairs", "repair_editor", "customers", "catalogs", "services", "tools", "analytics"})
        mkpage(QString::fromLatin1(key));
    order_list_ = build_page<OrderListPage>(QStringLiteral("repairs"));
    editor_ = build_page<RepairEditorPage>(QStringLiteral("repair_editor"));
    customers_ = build_page<CustomersPage>(QStringLiteral("customers"));
    catalogs_ = build_page<CatalogsPage>(QStringLiteral("catalogs"));
    services_ = build_page<ServicesPage>(QStringLiteral("services"));
    tools_ = build_page<ToolsPage>(QStringLiteral("tools"));
    dashboard_ = build_page<DashboardPage>(QStringLiteral("analytics"));

    addnav(QStringLiteral("Dashboard"), QStringLiteral("analytics"));
    const std::pair<const char*, const char*> always_built[] = {{"repairs", "repairs.view"},
                                                                {"customers", "customers.view"},
                                                                {"catalogs", "catalogs.view"},
                                                                {"services", "services.view"}};
    for (const auto& [key, permission] : always_built)
        if (can(QString::fromLatin1(permission)))
            addnav(page_title(QString::fromLatin1(key)), QString::fromLatin1(key));
    if (can(QStringLiteral("inventory.view"))) {
        inventory_ = build_page<InventoryPage>(QStringLiteral("inventory"));
        addnav(page_title(QStringLiteral("inventory")), QStringLiteral("inventory"));
    }
    if (can(QStringLiteral("cash.view"))) {
        cash_ = build_page<CashPage>(QStringLiteral("cash"));
        addnav(page_title(QStringLiteral("cash")), QStringLiteral("cash"));
    }
    if (can(QStringLiteral("employees.view"))) {
        employees_ = build_page<EmployeesPage>(QStringLiteral("employees"));
        addnav(page_title(QStringLiteral("employees")), QStringLiteral("employees"));
        masters_ = build_page<MastersPage>(QStringLiteral("masters"));
        addnav(page_title(QStringLiteral("masters")), QStringLiteral("masters"));
    }
    addnav(page_title(QStringLiteral("tools")), QStringLiteral("tools"));
    watch_pages();
}

void CRM::watch_pages() {
    DataChanges& changes = ctx_.db.changes();
    auto watch = [&](QWidget* page, unsigned topics, std::function<void()> refresh, bool at_once = false) {
        if (page) watches_.push_back(new ChangeWatch(page, changes, topics, std::move(refresh), at_once));
    };
    auto topics = [](std::initializer_list<Topic> ts) {
        unsigned t = 0;
        for (Topic x : ts) t |= unsigned(x);
        return t;
    };
    watch(
        order_list_, topics({Topic::Orders, Topic::Customers, Topic::People}),
        [this] { order_list_->refresh_repairs(); }, true);
    watch(customers_, topics({Topic::Customers, Topic::Orders}), [this] { customers_->refresh_customers(); });
    watch(catalogs_, topics({Topic::Catalogs}), [this] { catalogs_->refresh_catalogs(); });
    watch(services_, topics({Topic::Services}), [this] { services_->refresh_services(); });
    watch(inventory_, topics({Topic::Stock}), [this] { inventory_->refresh_inventory(); });
    watch(cash_, topics({Topic::Cash, Topic::People}), [this] { cash_->refresh_cash(); });
    watch(employees_, topics({Topic::People}), [this] { employees_->refresh_employees(); });
    watch(masters_, topics({Topic::Orders, Topic::Cash, Topic::People}), [this] { masters_->refresh_masters_pay(); });
    // The sidebar is always on screen.
    sidebar_subscription_ = changes.subscribe([this](const ChangeSet& c) {
        if (c.any({Topic::Orders, Topic::Cash, Topic::People, Topic::Settings}))
            run_guarded([this] { refresh_sidebar_stats(); });
    });
}

void CRM::show_page(const QString& key) {
    QWidget* page = pages_.value(key);
    if (!page) return;
    host_stack_->setCurrentWidget(page);
    current_page_ = key;
    title_->setText(page_title(key));
    for (auto it = nav_.cbegin(); it != nav_.cend(); ++it) it.value()->setStyleSheet(nav_style(it.key() == key));
}

QString CRM::title_text() const { return title_->text(); }

void CRM::refresh_all() {
    // The page on screen now, every other one when it is shown next.
    for (ChangeWatch* w : watches_) w->refresh_when_seen();
    refresh_sidebar_stats();
}

QString CRM::sidebar_stats_text() const {
    DB& db = ctx_.db;
    const qint64 uid = ctx_.user_id();
    const QString role = ctx_.role();
    qint64 open = 0;
    if (role == QLatin1String("admin"))
        // status NOT IN ('Выдан', 'Отказ / без ремонта') as three ranges of the status index
        // ('Выдан' < 'Отказ…' in code point order): only the open orders are counted through,
        // not the years of handed-over ones.
        open = db.scalar(
                     "SELECT (SELECT COUNT(*) FROM repairs WHERE status < 'Выдан') + "
                     "(SELECT COUNT(*) FROM repairs WHERE status > 'Выдан' AND status < 'Отказ / без ремонта') + "
                     "(SELECT COUNT(*) FROM repairs WHERE status > 'Отказ / без ремонта')")
                   .toLongLong();
    else if (role == QLatin1String("master"))
        open = db.scalar(
                     "SELECT COUNT(*) FROM repairs WHERE status NOT IN ('Выдан', 'Отказ / без ремонта') "
                     "AND assigned_master_id = ?",
                     {uid})
                   .toLongLong();
    else
        open = db.scalar(
                     "SELECT COUNT(*) FROM repairs WHERE status NOT IN ('Выдан', 'Отказ / без ремонта') "
                     "AND manager_id = ?",
                     {uid})
                   .toLongLong();
    const double balance = MastersPay::balance(db, uid);
    const auto currency = db.one("SELECT value FROM settings WHERE key = 'service_currency'");
    const QString cur = currency ? currency->text(u"value") : QStringLiteral("₽");
    return QStringLiteral("Открытых заказов: %1\nЗарплата на балансе: %2 %3")
        .arg(open)
        .arg(formats::money2(balance), cur);
}

void CRM::refresh_sidebar_stats() {
    // A line too long for the card wraps before the figure; the figure and its currency stay
    // together.
    QStringList lines = sidebar_stats_text().split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        if (colon < 0) continue;
        QString figure = line.mid(colon + 2);
        figure.replace(QLatin1Char(' '), QChar(0x00A0));
        line = line.left(colon + 2) + figure;
    }
    user_stats_->setText(lines.join(QLatin1Char('\n')));
}

CRM::Outcome CRM::run() {
    show();
    QTimer::singleShot(150, this, [this] { maximize_window(); });
    QEventLoop loop;
    connect(this, &CRM::finished, &loop, &QEventLoop::quit);
    if (!leaving_) loop.exec();
    return outcome_;
}

void CRM::maximize_window() {
    if (isVisible()) showMaximized();
}

bool CRM::may_leave_editor() {
    if (!editor_ || !editor_->has_unsaved_changes()) return true;
    return ctx_.prompter.ask(QStringLiteral("В карточке заказа есть несохранённые изменения. Закрыть без сохранения?"));
}

bool CRM::leave_editor() {
    if (current_page_ != QLatin1String("repair_editor") || !editor_ || !editor_->has_unsaved_changes()) return true;
    if (!may_leave_editor()) return false;
    editor_->forget_unsaved_changes();
    return true;
}

void CRM::switch_user(bool ask_first) {
    if (leaving_ || (ask_first && !may_leave_editor())) return;
    // The database stays open for the next sign-in; the close handler is not run.
    leaving_ = true;
    outcome_ = Outcome::SignedOut;
    hide();
    emit finished();
}

void CRM::close_window() {
    if (leaving_) return;
    leaving_ = true;
    outcome_ = Outcome::Closed;
    ctx_.db.close();
    hide();
    emit finished();
}

void CRM::closeEvent(QCloseEvent* event) {
    if (!leaving_ && !may_leave_editor()) {
        event->ignore();
        return;
    }
    close_window();
    event->accept();
}

void CRM::check_updates() {
    if (leaving_) return;
    check_and_offer(ctx_, *this, APP_VERSION);
}

void CRM::auto_backup() {
    // A copy that cannot be written is dropped without a word and the copies already kept stay.
    // A copy that fails its check after writing is dropped too, but said: it points at damage in
    // the live file, which the user must hear of while the good copies are still there.
    if (leaving_ || !ctx_.db.is_open() || data_transfer::busy()) return;
    finish_backup();  // one copy at a time
    Backups::AutoBackupJob job;
    try {
        job = Backups(ctx_.db, ctx_.data_dir, ctx_.clock, ctx_.settings).plan_auto_backup();
    } catch (...) {
        return;
    }
    backup_cancel_ = false;
    if (job.same_thread) {
        try {
            Backups::write_auto_backup(job);
        } catch (const TransferError& e) {
            if (e.text() == DAMAGED_COPY)
                ctx_.prompter.warning(QStringLiteral("Автоматическая резервная копия не сохранена.\n") + DAMAGED_COPY);
        } catch (...) {
        }
        return;
    }
    backup_thread_ = std::thread([this, job] {
        bool damaged = false;
        try {
            Backups::write_auto_backup(job, &backup_cancel_);
        } catch (const TransferError& e) {
            damaged = e.text() == DAMAGED_COPY;
        } catch (...) {
        }
        // Told on the window's thread; dropped if the window is gone by then.
        if (damaged)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!leaving_)
                        ctx_.prompter.warning(QStringLiteral("Автоматическая резервная копия не сохранена.\n") +
                                              DAMAGED_COPY);
                },
                Qt::QueuedConnection);
    });
}

void CRM::finish_backup() {
    if (backup_thread_.joinable()) backup_thread_.join();
}

namespace {

// The scroll bar of `w` that the wheel moves in this orientation, if `w` scrolls at all.
QScrollBar* scroll_bar_of(QWidget* w, Qt::Orientation orientation) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        return orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    if (auto* bar = qobject_cast<QScrollBar*>(w)) return bar->orientation() == orientation ? bar : nullptr;
    return nullptr;
}

bool can_move(const QScrollBar* bar, bool forward) {
    if (!bar || bar->maximum() <= bar->minimum()) return false;
    return forward ? bar->value() < bar->maximum() : bar->value() > bar->minimum();
}

}  // namespace

bool CRM::eventFilter(QObject* watched, QEvent* event) {
    // The mouse wheel goes to the innermost widget under the pointer that can still scroll
    // its way: a table, a list or a text box scrolls itself, the page only when they are at
    // their end or do not scroll. A drop-down list is a window of its own and scrolls itself;
    // a closed drop-down box never changes its value by the wheel.
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return QWidget::eventFilter(watched, event);
    if (routing_) return false;  // the event sent on below
    try {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        if (delta.isNull()) return false;
        const Qt::Orientation orientation = std::abs(delta.x()) > std::abs(delta.y()) ? Qt::Horizontal : Qt::Vertical;
        const int step = orientation == Qt::Vertical ? delta.y() : delta.x();
        const bool forward = step < 0;  // down (or right) when the delta is negative
        for (auto* w = static_cast<QWidget*>(watched); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            QScrollBar* bar = scroll_bar_of(w, orientation);
            if (!can_move(bar, forward)) continue;
            if (qobject_cast<QScrollArea*>(w)) {
                // A scrolling page moves by one unit per notch.
                bar->setValue(bar->value() + (forward ? 1 : -1) * bar->singleStep());
                return true;
            }
            // The widget's own scrolling, whatever widget inside it the pointer is over.
            routing_ = true;
            struct Reset {
                bool& flag;
                ~Reset() { flag = false; }
            } reset{routing_};
            // A scroll area takes the wheel through its viewport.
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            QApplication::sendEvent(area ? area->viewport() : w, event);
            return true;
        }
        // Nothing under the pointer can scroll that way: the wheel does nothing (a sideways
        // wheel never moves a vertical bar, a box never changes its value).
        return true;
    } catch (...) {
        // Ignored: the event passes on.
    }
    return false;
}

void CRM::new_repair() {
    if (editor_) editor_->new_repair();
}

void CRM::open_repair() {
    if (editor_) editor_->open_repair();
}

void CRM::open_repair(qint64 repair_id) {
    if (editor_ && can(QStringLiteral("repairs.view")) && may_leave_editor()) editor_->load_editor(repair_id);
}

void CRM::show_repair(qint64 repair_id) {
    if (editor_) editor_->load_editor(repair_id);
}

void CRM::open_customer(qint64 customer_id) {
    if (!customers_ || !leave_editor()) return;
    customers_->open_customer(customer_id);
}

std::optional<qint64> CRM::selected_repair_id() const {
    return order_list_ ? order_list_->selected_repair_id() : std::nullopt;
}

std::optional<qint64> CRM::current_repair_id() const { return editor_ ? editor_->current_repair_id() : std::nullopt; }

void CRM::prepare_item_source(const QString& item_type, bool silent) {
    if (editor_) editor_->prepare_item_source(item_type, silent);
}

void CRM::open_order_document(qint64 repair_id, const QString& kind) {
    try {
        OrderDocuments::open_order_document(ctx_.db, ctx_.desktop, ctx_.data_dir, repair_id, kind);
    } catch (const DocumentError& e) {
        ctx_.prompter.error(QStringLiteral("Не удалось открыть документ: ") + e.text());
    } catch (const std::exception& e) {
        ctx_.prompter.error(QStringLiteral("Не удалось открыть документ: ") + QString::fromUtf8(e.what()));
    }
}
