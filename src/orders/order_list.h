#pragma once
// The order list: which orders are listed for a search and two filters, the employee filter's
// entries, and the status change made from the list.
#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "orders/handover.h"
#include "orders/order_matcher.h"
#include "store/row.h"

class DB;
class Clock;
class SearchMirror;

inline const QString COMMENT_QUICK_STATUS = QStringLiteral("Быстрая смена статуса из списка");
inline const QString COMMENT_INLINE_STATUS = QStringLiteral("Изменение статуса в строке заказа");

// The listed orders. The texts are kept as the database's UTF-8 in one buffer and become
// QStrings only when a cell is drawn.
class OrderRows {
public:
    enum Field { Ticket, ReceivedAt, Client, Phone, DeviceType, Brand, Model, Issue, Status, Master, FIELD_COUNT };

    int size() const { return int(ids_.size()); }
    bool empty() const { return ids_.empty(); }
    qint64 id(int row) const { return ids_[size_t(row)]; }
    double final_cost(int row) const { return costs_[size_t(row)]; }
    std::string_view raw(int row, Field f) const;
    QString text(int row, Field f) const;
    // The row of an order id, or -1.
    int index_of(qint64 id) const;

    // The assigned technician's id, or none.
    std::optional<qint64> master_id(int row) const { return masters_[size_t(row)]; }

    void clear();
    void append(qint64 id, double final_cost, std::optional<qint64> master_id,
                const std::array<std::string_view, FIELD_COUNT>& texts);
    // Appends every row of `other`.
    void append_rows(const OrderRows& other);

private:
    std::vector<qint64> ids_;
    std::vector<double> costs_;
    std::vector<std::optional<qint64>> masters_;
    std::string bytes_;
    std::vector<quint32> ends_;  // FIELD_COUNT end offsets per row
};

// The orders of one query, newest first, read a page at a time: years of orders are never read
// in full for one key press, and the user still reaches the oldest one by scrolling.
//
// With a search text the folded texts of search_orders are scanned from the newest order down
// until a page is full; the customers' names and phones are matched once per query. Without
// one, the filters are plain conditions on indexed columns.
class OrderCursor {
public:
    static constexpr int PAGE = 200;

    OrderCursor(DB& db, OrderListQuery query);
    ~OrderCursor();
    OrderCursor(const OrderCursor&) = delete;
    OrderCursor& operator=(const OrderCursor&) = delete;

    // Appends up to `limit` further orders to `rows`; returns how many.
    int fetch(OrderRows& rows, int limit = PAGE);
    // True once every matching order has been fetched.
    bool at_end() const { return at_end_; }
    const OrderListQuery& query() const { return query_; }

    // Reads these orders (an id that is gone is skipped).
    static void read_by_ids(DB& db, const std::vector<qint64>& ids, OrderRows& rows);

private:
    void read_by_ids(const std::vector<qint64>& ids, OrderRows& rows);

    DB& db_;
    OrderListQuery query_;
    QByteArray needle_;  // the folded search text, empty without one
    QByteArray status_;  // the status filter as UTF-8, empty for "Все"
    qint64 before_;      // every order fetched so far has an id above this one
    bool at_end_ = false;
    std::unique_ptr<OrderMatcher> matcher_;
};

// One reload of the list: the employee filter's entries, the entry filtered by, the first page
// of orders and the cursor that reads on.
struct OrderListing {
    std::vector<EmployeeFilter> employee_map;
    EmployeeFilter employee;
    OrderRows rows;
    std::shared_ptr<OrderCursor> cursor;
};

class OrderList {
public:
    // The search field holds at most this many characters: SQLite refuses a LIKE pattern of
    // tens of thousands of letters ("pattern too complex").
    static constexpr int SEARCH_MAX_LENGTH = 200;
    // A ready order waits too long once its completion day lies more than this many days back.
    static constexpr int WAITING_DAYS = 14;
    // The shift of SQLite's date() from a day to the last day that is not yet waiting too long.
    static QString waiting_shift() { return QStringLiteral("-%1 days").arg(WAITING_DAYS); }

    // The reload of the page: the employee filter map is rebuilt, the remembered label is looked
    // up in it ("Все сотрудники" when it is gone), and the first page of the orders of the
    // search, the status and that entry is read, newest first, with the cursor for the rest.
    // Without `first_page` only the employee filter is read (the rows come from OrderPages).
    // The status STATUS_FILTER_WAITING lists the orders waiting too long on `today`.
    static void read_listing(DB& db, const QString& search, const QString& status, const QString& employee_label,
                             OrderListing& out, bool first_page = true, const QString& today = {});
    // The query of the page's filters: the status STATUS_FILTER_WAITING becomes every status of
    // the orders waiting too long on `today`.
    static OrderListQuery query_for(const QString& search, const QString& status, const EmployeeFilter& employee,
                                    const QString& today);
    // Reads the ids of the waiting orders of a query that asks for them, once.
    static void read_waiting(DB& db, OrderListQuery& query);
    // Every order of a query whose employee entry is already chosen.
    static OrderRows load(DB& db, const OrderListQuery& query);

    // "Все сотрудники", "Без сотрудника", then every user with role master or with an order
    // assigned (inactive users too), by full name, labelled "Name (ID n)".
    static std::vector<EmployeeFilter> employee_filter_map(DB& db);
    // What the list shows, said plainly as one statement (slow: it folds every text of every
    // order); the list must read exactly these rows.
    static std::string reference_sql(const OrderListQuery& query, QVariantList& params);

    // Texts of the table's cells.
    static QString date_text(const OrderRows& rows, int row);   // first 10 characters of received_at
    static QString model_text(const OrderRows& rows, int row);  // brand and model, trimmed
    static QString cost_text(const OrderRows& rows, int row);   // two decimals

    static std::optional<Row> read_order(DB& db, qint64 repair_id);

    static inline const QString CHANGED_MEANWHILE =
        QStringLiteral("Заказ изменён, пока шло подтверждение оплаты. Повторите смену статуса.");

    // ChangedMeanwhile: the debt changed between the hand-over question and the write; nothing written.
    enum class StatusChange { Unchanged, Declined, Gone, Changed, ChangedMeanwhile };
    // Moves the order to `new_status`. An empty or equal status changes nothing. "Выдан" first
    // asks `ask_handover` with the stored debt; a "no" changes nothing. The order's "before" row
    // is read inside the transaction that writes: the order update, the hand-over's cash row,
    // paid raise, payment status and method, its status_history row and the change history
    // commit together with one timestamp, or none of them does; an order deleted meanwhile
    // writes nothing.
    static StatusChange change_status(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id,
                                      const QString& new_status, const QString& comment,
                                      const AskHandover& ask_handover);
};
