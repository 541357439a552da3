/*
 * Builds the main window for one signed-in user and runs it until sign-out or close. The
 * constructor makes the shell, then the pages with their navigation entries, then the watches that
 * refresh a page when the data it shows changes. show_page() switches the stack, the title and the
 * sidebar together, and leaving the editor through the navigation asks about unsaved changes.
 * run() waits in a loop of its own; switch_user() and close_window() each set leaving_ and
 * outcome_ before they emit finished(), which ends that loop.
 */
#include "app/crm_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <type_traits>

#include "app/dashboard_page.h"
#include "app/scan_catcher.h"
#include "app/window_keys.h"
#include "app/sidebar_stats.h"
#include "app/sidebar_widget.h"
#include "common/app_info.h"
#include "common/paths.h"
#include "documents/order_documents.h"
#include "documents/order_pdf.h"
#include "kit/style.h"
#include "kit/ui_guard.h"
#include "maintenance/data_transfer_dialog.h"
#include "maintenance/tools_page.h"
#include "maintenance/update_dialog.h"
#include "money/cash_page.h"
#include "money/employees_page.h"
#include "money/masters_page.h"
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

// Returns a pointer into the fixed table, or null for a key it does not hold, so callers test the
// result.
const PageInfo* page_info(const QString& key) {
    for (const PageInfo& p : PAGE_TABLE)
        if (key == QLatin1String(p.key)) return &p;
    return nullptr;
}

}  // namespace

QString page_title(const QString& key) {
    const PageInfo* p = page_info(key);
    return p ? QString::fromUtf8(p->title) : QString();
}

// backup_ gets a function and not a value, so leaving_ is read when a warning is about to be
// shown, perhaps long after this constructor.
CRM::CRM(DB& db, UserRecord user, const AppServices& services, QWidget* parent)
    : QWidget(parent), ctx_(db, std::move(user), services), backup_(ctx_, this, [this] { return leaving_; }) {
    setObjectName(QStringLiteral("crmWindow"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#crmWindow { background: #EEF7FC; }"));
    setWindowIcon(QIcon(resource_path(QStringLiteral("assets/logo.ico"))));
    setWindowTitle(APP_NAME + QLatin1Char(' ') + APP_VERSION);
    resize(1540, 900);
    // As low as the sidebar and the pages allow (the layout's own minimum), so that the window
    // maximised on a 1280 x 720 screen fits under the window manager's title bar.
    setMinimumWidth(1220);

    build_shell();
    run_guarded([this] {
        build_pages();
        // The first entry added is opened; build_pages() adds analytics first, so that is the
        // start page.
        show_page(nav_order_.value(0, QStringLiteral("analytics")));
        refresh_all();
    });
    // The order search's copy of the search tables is read meanwhile, off the window's thread.
    ctx_.db.search_mirror().start_loading(ctx_.db.path());

    // Bound to the window: a sign-out before they fire cancels them.
    QTimer::singleShot(2500, this, [this] { check_updates(); });
    QTimer::singleShot(3200, this, [this] { auto_backup(); });
    new ScanCatcher(
        this, [this](const QString& code) { open_scanned_code(ctx_, code, [this](qint64 id) { open_repair(id); }); });
    install_window_keys(*this);
}

CRM::~CRM() = default;

void CRM::build_shell() {
    auto* shell = new QHBoxLayout(this);
    shell->setContentsMargins(0, 0, 0, 0);
    shell->setSpacing(0);

    sidebar_ = new SidebarWidget(ctx_, [this] { switch_user(); }, this);
    shell->addWidget(sidebar_);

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
    // Uses the frame made earlier for this key, or makes one now. The stack and pages_ hold the
    // frame and the page is its child, so show_page() needs to know nothing of the page's type.
    QFrame* frame = pages_.contains(key) ? static_cast<QFrame*>(pages_.value(key)) : mkpage(key);
    P* page = nullptr;
    // Pages whose constructor takes a Navigation get this window as one; the rest get the context
    // alone. The choice is made at compile time, so a page type needs just one of the two
    // constructors.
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
    QPushButton* b = sidebar_->add_entry(icon, text);
    connect(b, &QPushButton::clicked, this, [this, key] {
        run_guarded([this, key] {
            // A click on the entry of the page on screen asks nothing. From the editor, which has
            // no entry, the key always differs, so leave_editor() decides, and a refusal leaves
            // the page as it is.
            if (key != current_page_ && !leave_editor()) return;
            show_page(key);
        });
    });
    nav_.insert(key, b);
    nav_order_.append(key);
    return b;
}

void CRM::build_pages() {
    // These frames all exist before the first page is built, so their keys resolve while later
    // pages are still missing.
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
    // These pages are built whatever the rights; without the right just the entry is left out.
    // Other methods, such as open_customer(), use the pages directly.
    for (const auto& [key, permission] : always_built)
        if (can(QString::fromLatin1(permission)))
            addnav(page_title(QString::fromLatin1(key)), QString::fromLatin1(key));
    // Here the right decides on the page itself: without it inventory_ is not set, and the same
    // goes for cash_, employees_ and masters_. The watches skip a page that is null.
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
    // An unknown key, or one whose page was not built, such as inventory without the right to it,
    // changes nothing.
    if (!page) return;
    host_stack_->setCurrentWidget(page);
    current_page_ = key;
    title_->setText(page_title(key));
    // The order editor has no entry, so nav_ gives null for it.
    sidebar_->select(nav_.value(key));
}

QString CRM::title_text() const { return title_->text(); }

void CRM::refresh_all() {
    // The page on screen now, every other one when it is shown next.
    for (ChangeWatch* w : watches_) w->refresh_when_seen();
    refresh_sidebar_stats();
}

// The leading :: is needed: without it the name would find this method and not the free function.
QString CRM::sidebar_stats_text() const { return ::sidebar_stats_text(ctx_); }

void CRM::refresh_sidebar_stats() { sidebar_->refresh_stats(); }

CRM::Outcome CRM::run() {
    show();
    QTimer::singleShot(150, this, [this] { maximize_window(); });
    QEventLoop loop;
    connect(this, &CRM::finished, &loop, &QEventLoop::quit);
    // If the window has left already, finished() has been emitted and no further signal would end
    // the loop, so it is not entered.
    if (!leaving_) loop.exec();
    return outcome_;
}

void CRM::maximize_window() {
    // The timer can fire after the window was hidden, and showMaximized() would bring it back.
    if (isVisible()) showMaximized();
}

// Asks even when another page covers the editor. A yes does not clear the changes; that is left to
// the caller.
bool CRM::may_leave_editor() {
    if (!editor_ || !editor_->has_unsaved_changes()) return true;
    return ctx_.prompter.ask_default_no(
        QStringLiteral("В карточке заказа есть несохранённые изменения. Закрыть без сохранения?"));
}

// For moves between pages: asks just when the editor is the page on screen. After a yes the
// changes are forgotten, or the same question would come again at close.
bool CRM::leave_editor() {
    if (current_page_ != QLatin1String("repair_editor") || !editor_ || !editor_->has_unsaved_changes()) return true;
    if (!may_leave_editor()) return false;
    editor_->forget_unsaved_changes();
    return true;
}

void CRM::switch_user(bool ask_first) {
    // The first test keeps finished() from being emitted twice. With ask_first false the window
    // goes without a question about unsaved changes.
    if (leaving_ || (ask_first && !may_leave_editor())) return;
    // The database stays open for the next sign-in; the close handler is not run.
    leaving_ = true;
    outcome_ = Outcome::SignedOut;
    hide();
    emit finished();
}

void CRM::close_window() {
    if (leaving_) return;
    // Set before the database is closed, as check_updates(), auto_backup() and the backup's
    // warning all test it and must do nothing from then on.
    leaving_ = true;
    outcome_ = Outcome::Closed;
    ctx_.db.close();
    hide();
    emit finished();
}

void CRM::closeEvent(QCloseEvent* event) {
    // When the window is leaving already, nothing is asked and close_window() returns at once. A
    // refusal keeps the window and the database open.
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
    // Tested when the timer fires, 3.2 seconds after it was set: by then the window may be
    // leaving, the database closed or a data transfer under way.
    if (leaving_ || !ctx_.db.is_open() || data_transfer::busy()) return;
    backup_.start();
}

void CRM::finish_backup() { backup_.finish(); }

void CRM::new_repair() {
    if (editor_) editor_->new_repair();
}

void CRM::open_repair() {
    if (editor_) editor_->open_repair();
}

void CRM::open_repair(qint64 repair_id) {
    // The right is tested before the question, so a user without it is not asked for nothing. The
    // question comes on any page, since loading replaces what the editor holds.
    if (editor_ && can(QStringLiteral("repairs.view")) && may_leave_editor()) editor_->load_editor(repair_id);
}

// Loads at once, without the test of rights and the question that open_repair(id) puts first.
void CRM::show_repair(qint64 repair_id) {
    if (editor_) editor_->load_editor(repair_id);
}

void CRM::show_waiting_orders() {
    if (!order_list_) return;
    order_list_->show_waiting();
    show_page(QStringLiteral("repairs"));
}

void CRM::open_customer(qint64 customer_id) {
    // Not may_leave_editor(): opening a customer does not replace what the editor holds, so there
    // is nothing to ask while another page is on screen.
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
    // Both kinds of failure below end in a message to the user, so the caller is not told whether
    // the document opened.
    try {
        OrderDocuments::open_order_document(ctx_.db, ctx_.desktop, ctx_.data_dir, repair_id, kind);
    } catch (const DocumentError& e) {
        ctx_.prompter.error(QStringLiteral("Не удалось открыть документ: ") + e.text());
    } catch (const std::exception& e) {
        ctx_.prompter.error(QStringLiteral("Не удалось открыть документ: ") + QString::fromUtf8(e.what()));
    }
}
