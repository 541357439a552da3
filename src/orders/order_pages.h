#pragma once
// The order list with random access: every order of a search and two filters, in the order of
// one column, known by count and position, so that any row can be read without the rows before
// it. Only the ids are held (8 bytes an order); the cells are read a page at a time by id.
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orders/order_list.h"

class DB;
class SearchMirror;

// What the list is ordered by. Ties break by order id, in the same direction; the default is
// the newest order first.
struct OrderSort {
    enum class By { Id, Ticket, Date, Client, Phone, Device, Model, Status, Master, Cost };
    By by = By::Id;
    bool descending = true;

    bool operator==(const OrderSort&) const = default;
    // What a reference statement orders by ("r." repairs, "c." customers, "u." users), keys
    // separated by ", ".
    static const char* reference_order(By by);
};

// The ids of every order of the in-memory search copy in the order of one column, ascending,
// ties by id. Read once; after a save only the orders it changed are moved to their places
// (the technician's order is read afresh when a user's name changed).
//
// prepare() reads them all ahead on a thread of its own, so that the first click on a heading
// finds its order ready: of() takes a column's up once it is in and moves the orders changed
// since into place, as after a save.
class OrderOrderings {
public:
    OrderOrderings();
    ~OrderOrderings();
    OrderOrderings(const OrderOrderings&) = delete;
    OrderOrderings& operator=(const OrderOrderings&) = delete;

    const std::vector<qint64>& of(DB& db, const SearchMirror& mirror, OrderSort::By by);

    // Once per instance: reads the order of every column but the id's from the file at `path`
    // on a read-only connection of a thread of its own, as of the search copy's `version` (any
    // state of the file from then on). The file is read a stretch of rows at a time into memory
    // and ordered there, so that no save waits for more than one stretch.
    void prepare(const QString& path, quint64 version);
    // Whether a column's order is still being read by prepare(); of() would read it itself.
    bool pending(OrderSort::By by) const;
    // Waits until prepare() has read every column (for tests and benchmarks).
    void wait_prepared() const;

private:
    struct Cached {
        bool valid = false;
        quint64 version = 0;
        std::vector<qint64> ids;
    };
    struct Preparation;
    // Takes up a column's order read by prepare(), when it is in and none is held.
    void take_prepared(OrderSort::By by, Cached& c);
    bool patch(DB& db, const SearchMirror& mirror, OrderSort::By by, Cached& c);
    Cached cached_[int(OrderSort::By::Cost) + 1];
    std::vector<std::pair<qint64, std::string>> users_;  // id and name, as the technician's order was read
    std::unique_ptr<Preparation> preparation_;
};

class OrderPages {
public:
    static constexpr int PAGE = 200;

    // Finds every matching order now; the search copy is read first when it is not in memory.
    OrderPages(DB& db, OrderListQuery query, OrderSort sort, OrderOrderings& orderings);

    // The same list after the writes committed since `before` was made, by moving only the
    // orders they changed; none when that cannot be told (a sort by a column, the copy read
    // afresh, or many changes), and a new list must be made.
    static std::shared_ptr<OrderPages> after_writes(const OrderPages& before);

    int count() const { return int(ids_.size()); }
    qint64 id(int row) const { return ids_[size_t(row)]; }
    // The row of an order, or -1.
    int row_of(qint64 id) const;
    // Appends the rows [first, first + n) to `rows` (fewer at the end of the list). An order
    // deleted since the list was made is read as an empty row, so that positions hold.
    void read(int first, int n, OrderRows& rows) const;

    const OrderListQuery& query() const { return query_; }
    const OrderSort& sort() const { return sort_; }

private:
    OrderPages(DB& db, OrderListQuery query, OrderSort sort) : db_(db), query_(std::move(query)), sort_(sort) {}

    DB& db_;
    OrderListQuery query_;
    OrderSort sort_;
    quint64 version_ = 0;  // of the search copy the list was made from
    std::vector<qint64> ids_;
};
