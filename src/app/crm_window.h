#pragma once
#include <QFrame>
#include <QMap>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "app/auto_backup.h"
#include "common/app_context.h"
#include "kit/navigation.h"
#include "kit/wheel_router.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class OrderListPage;
class RepairEditorPage;
class CustomersPage;
class CatalogsPage;
class ServicesPage;
class InventoryPage;
class CashPage;
class EmployeesPage;
class MastersPage;
class ToolsPage;
class DashboardPage;
class SidebarWidget;
class ChangeWatch;

// The main window of a signed-in user: sidebar, title bar and the host of the pages, which it
// serves as their Navigation.
class CRM : public QWidget, public Navigation {
    Q_OBJECT
public:
    enum class Outcome { Closed, SignedOut };

    CRM(DB& db, UserRecord user, const AppServices& services, QWidget* parent = nullptr);
    ~CRM() override;

    // Shows the window, maximises it 150 ms later and runs until it is closed or signed out.
    Outcome run();

    AppContext& ctx() { return ctx_; }
    bool can(const QString& permission) const { return ctx_.can(permission); }

    // Makes an empty page in the host and registers it under `key`.
    QFrame* mkpage(const QString& key);
    // Adds a navigation entry (icon, two spaces, label) below the existing ones.
    QPushButton* addnav(const QString& text, const QString& key);
    QWidget* host_window() override { return this; }
    void show_page(const QString& key) override;
    QString current_page() const { return current_page_; }
    // Asks before the editor's unsaved changes would be lost; true: go on.
    bool may_leave_editor() override;
    // Leaving the order editor for another page: asks first when the form holds unsaved
    // changes; on yes they are given up. True: go on.
    bool leave_editor() override;
    QString title_text() const;

    // Reloads every page from the database: the one on screen at once, the others when shown.
    void refresh_all();
    void refresh_sidebar_stats();
    QString sidebar_stats_text() const;
    // Signs out. With unsaved changes in the order card it asks first, unless `ask_first` is
    // false (after a restore the data under the form is gone anyway).
    void switch_user(bool ask_first = true) override;
    // Closes the database, then the window; the program ends.
    void close_window() override;
    // True once the window has been closed or signed out (it may still exist then).
    bool closing() const override { return leaving_; }
    void maximize_window();
    void check_updates();
    // Starts the automatic copy of the database on a thread of its own (a million orders take
    // seconds to copy and check); a damaged copy is then reported over the window.
    void auto_backup();
    // Waits until the automatic copy under way, if any, is written and checked.
    void finish_backup();

    // What the pages ask for (see Navigation).
    void new_repair() override;
    void open_repair() override;
    void open_repair(qint64 repair_id) override;
    void show_repair(qint64 repair_id) override;
    std::optional<qint64> selected_repair_id() const override;
    std::optional<qint64> current_repair_id() const;
    void show_waiting_orders() override;
    void open_customer(qint64 customer_id) override;
    void prepare_item_source(const QString& item_type, bool silent) override;
    void open_order_document(qint64 repair_id, const QString& kind) override;

    // The pages; a page that the user's permissions do not build is null.
    OrderListPage* order_list() const { return order_list_; }
    RepairEditorPage* editor() const { return editor_; }
    CustomersPage* customers() const { return customers_; }
    CatalogsPage* catalogs() const { return catalogs_; }
    ServicesPage* services() const { return services_; }
    InventoryPage* inventory() const { return inventory_; }
    CashPage* cash() const { return cash_; }
    EmployeesPage* employees() const { return employees_; }
    MastersPage* masters() const { return masters_; }
    ToolsPage* tools() const { return tools_; }
    DashboardPage* dashboard() const { return dashboard_; }

    // Navigation entries in order, by page key.
    QStringList nav_keys() const { return nav_order_; }
    QPushButton* nav_entry(const QString& key) const { return nav_.value(key); }
    QWidget* page(const QString& key) const { return pages_.value(key); }

signals:
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_shell();
    void build_pages();
    template <class P>
    P* build_page(const QString& key);
    // Ties every page to the changes of the data it shows.
    void watch_pages();

    AppContext ctx_;
    Outcome outcome_ = Outcome::Closed;
    bool leaving_ = false;
    AutoBackup backup_;
    WheelRouter* wheel_router_ = new WheelRouter(this);

    SidebarWidget* sidebar_ = nullptr;
    QStackedWidget* host_stack_ = nullptr;
    QLabel* title_ = nullptr;
    QMap<QString, QWidget*> pages_;
    QMap<QString, QPushButton*> nav_;
    QStringList nav_order_;
    QString current_page_;

    OrderListPage* order_list_ = nullptr;
    RepairEditorPage* editor_ = nullptr;
    CustomersPage* customers_ = nullptr;
    CatalogsPage* catalogs_ = nullptr;
    ServicesPage* services_ = nullptr;
    InventoryPage* inventory_ = nullptr;
    CashPage* cash_ = nullptr;
    EmployeesPage* employees_ = nullptr;
    MastersPage* masters_ = nullptr;
    ToolsPage* tools_ = nullptr;
    DashboardPage* dashboard_ = nullptr;

    std::vector<ChangeWatch*> watches_;  // children of their pages
    DataChanges::Subscription sidebar_subscription_;
};

// Page titles by key, as the title bar shows them.
QString page_title(const QString& key);
