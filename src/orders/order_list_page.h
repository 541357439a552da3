#pragma once
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "orders/order_list.h"
#include "orders/order_pages.h"

struct AppContext;
class Navigation;
class QComboBox;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class QTimer;
class OrderListModel;
class OrderListColumns;
class SearchCopyWait;

// "Заказы": every order, newest first, narrowed by the search and the two filters; orders are
// opened from here and moved between statuses without opening them.
class OrderListPage : public QWidget {
    Q_OBJECT
public:
    // Asks whether the order may be handed over: the chosen method, or nothing. The dialog
    // stands over the widget.
    using HandoverConfirmation = std::function<std::optional<QString>(const HandoverInfo&, QWidget*)>;

    OrderListPage(AppContext& ctx, Navigation& nav, QWidget* parent = nullptr);

    // Reloads the employee filter and the table, keeping the search, both filters and the
    // selected order. Called when the search text or a filter changes, by "Обновить", and
    // whenever a commit changes orders, customers or users.
    void refresh_repairs();
    // Every order, whoever works on it, that is ready and waits too long ("Показать все" of the
    // dashboard).
    void show_waiting();
    // The order id of the selected row, if any.
    std::optional<qint64> selected_repair_id() const;
    // The toolbar's status for the selected order.
    void change_status_quick();
    // Enter in the search field: a scanned document code opens its order and clears the
    // search; any other text is left to the search. True when the text was a code.
    bool open_scanned_order();
    // The table's double-click: the status cell opens "Изменить статус", any other cell the order.
    void edit_status_inline(const QModelIndex& index);
    // A click on a heading: sorts by that column, the next click reverses, the third goes back
    // to the newest order first. The complaint is not sorted by.
    void sort_by_column(int column);
    const OrderSort& sort() const { return sort_; }
    OrderOrderings& orderings() { return orderings_; }
    // The sort of a column, if it has one.
    static std::optional<OrderSort::By> sort_of_column(int column);
    OrderListColumns* columns() const { return columns_; }

    // The hand-over payment confirmation; confirm_issue_payment unless replaced.
    void set_handover_confirmation(HandoverConfirmation confirm) { confirm_handover_ = std::move(confirm); }

    QLineEdit* search_field() const { return search_; }
    // Whether a search waits for the copy of the search tables (right after sign-in).
    bool search_waiting() const;
    QComboBox* employee_filter() const { return employee_filter_; }
    QComboBox* status_filter() const { return status_filter_; }
    QComboBox* status_box() const { return status_box_; }
    QTableView* table() const { return table_; }
    OrderListModel* model() const { return model_; }
    const std::vector<EmployeeFilter>& employee_filter_map() const { return listing_.employee_map; }

private:
    void build_repairs();
    void show_employee_filter();
    void select_order(qint64 id, int within);
    void after_status_change(qint64 id, const QString& new_status);
    void show_sort_indicator();

    AppContext& ctx_;
    Navigation& nav_;
    HandoverConfirmation confirm_handover_;
    OrderListing listing_;  // the last reload; its row buffers are reused by the next
    OrderSort sort_;
    OrderOrderings orderings_;

    QLineEdit* search_ = nullptr;
    SearchCopyWait* search_wait_ = nullptr;
    SearchCopyWait* count_wait_ = nullptr;  // the reload with a known length once the copy is in
    QTimer* ordering_wait_ = nullptr;       // the reload once the column's order is read ahead
    QComboBox* employee_filter_ = nullptr;
    QComboBox* status_filter_ = nullptr;
    QComboBox* status_box_ = nullptr;
    QTableView* table_ = nullptr;
    OrderListModel* model_ = nullptr;
    OrderListColumns* columns_ = nullptr;
};
