#pragma once
#include <QString>
#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DB;
struct sqlite3;

// The search tables held in memory for the connection, so that a key press scans one buffer
// instead of stepping SQLite through every order. Loaded on first use; after each commit the
// connection refreshes the rows it wrote (or drops the copy after a bulk write, a rebuild or a
// restore, to load it again when next needed). Rolled-back writes never reach it.
class SearchMirror {
public:
    static constexpr qint64 NONE = std::numeric_limits<qint64>::min();  // a NULL id

    struct Order {
        qint64 id;
        qint64 customer;      // NONE for NULL
        qint64 master;        // NONE for NULL
        qint32 status;        // index into statuses(); -1 for NULL
        quint32 begin, size;  // the folded text in order_text()
    };
    struct Customer {
        qint64 id;
        quint32 name_begin, name_size, phone_begin, phone_size;      // as stored
        quint32 fname_begin, fname_size, fphone_begin, fphone_size;  // folded
        quint32 fmore_begin, fmore_size;                             // second phone, e-mail folded
        bool name_null, phone_null;
    };

    SearchMirror();
    ~SearchMirror();
    SearchMirror(const SearchMirror&) = delete;
    SearchMirror& operator=(const SearchMirror&) = delete;

    // Starts reading the copy on a thread of its own, through a read-only connection to the
    // file, in short read transactions, so that the first key press after sign-in does not wait
    // for years of orders. Rows committed meanwhile are read again when the copy is taken over.
    void start_loading(const QString& path);
    // The copy, loaded now if it is not (waiting for a load under way).
    void ensure_loaded(DB& db);
    void invalidate();
    bool loaded() const { return loaded_; }
    // Whether a load started by start_loading() is still reading on its thread.
    bool loading() const;
    // Reads these rows again from the search tables (a row that is gone leaves).
    void refresh(DB& db, const std::vector<qint64>& orders, const std::vector<qint64>& customers);

    // By id, ascending.
    const std::vector<Order>& orders() const { return orders_; }
    const std::vector<Customer>& customers() const { return customers_; }
    std::string_view text(const Order& o) const { return {order_text_.data() + o.begin, o.size}; }
    std::string_view name(const Customer& c) const { return {customer_text_.data() + c.name_begin, c.name_size}; }
    std::string_view phone(const Customer& c) const { return {customer_text_.data() + c.phone_begin, c.phone_size}; }
    std::string_view folded_name(const Customer& c) const {
        return {customer_text_.data() + c.fname_begin, c.fname_size};
    }
    std::string_view folded_phone(const Customer& c) const {
        return {customer_text_.data() + c.fphone_begin, c.fphone_size};
    }
    std::string_view folded_more(const Customer& c) const {
        return {customer_text_.data() + c.fmore_begin, c.fmore_size};
    }
    // The index of a status text, or -2 when no order has it.
    qint32 status_index(std::string_view status) const;
    qint32 status_count() const { return qint32(statuses_.size()); }
    // The text of a status index of Order::status.
    std::string_view status_text(qint32 index) const {
        return index >= 0 && size_t(index) < statuses_.size() ? std::string_view(statuses_[size_t(index)])
                                                              : std::string_view();
    }
    // Changes whenever a row of the copy changes, is added or leaves, and when the copy is
    // dropped or read again: what was derived from the copy (positions in orders()) holds while
    // it stays the same.
    quint64 version() const { return version_; }
    // The orders and customers read again since `version` (each may repeat). False when the
    // copy was read afresh or dropped since, or when too many rows changed to keep the list.
    bool changes_since(quint64 version, std::vector<qint64>& orders, std::vector<qint64>& customers) const;

private:
    struct Loader;
    void take_over(SearchMirror& loaded);
    qint32 intern(std::string_view status);
    quint32 add_text(std::string& buffer, std::string_view s);
    void compact();

    bool loaded_ = false;
    quint64 version_ = 0;
    struct Change {
        quint64 version;  // the version the change made
        std::vector<qint64> orders, customers;
    };
    std::vector<Change> changes_;  // since version changes_base_
    quint64 changes_base_ = 0;
    size_t changed_rows_ = 0;
    std::vector<Order> orders_;
    std::vector<Customer> customers_;
    std::string order_text_, customer_text_;
    size_t garbage_ = 0;  // bytes of both buffers no row points at any more
    std::vector<std::string> statuses_;
    std::unique_ptr<Loader> loader_;
    std::vector<qint64> queued_orders_, queued_customers_;  // committed while a load runs
    friend void load_mirror(sqlite3* conn, SearchMirror& into, const std::atomic<bool>* cancel);
};
