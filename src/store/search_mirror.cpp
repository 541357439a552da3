/*
 * Keeps the search rows in two vectors in ascending id order, with their texts appended to shared
 * buffers and reached by offset and size. load_mirror fills a copy, either on the caller's
 * connection or on a loader thread that writes to a SearchMirror of its own, which ensure_loaded
 * joins and swaps in. refresh then patches single rows by binary search, so the id order must
 * hold. While a loader exists, refresh queues the ids instead, and ensure_loaded applies them
 * after the swap. Replaced texts stay in the buffers as garbage until compact rewrites them.
 */
#include "store/search_mirror.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

#include "store/db.h"
#include "store/search_index.h"
#include "store/stepper.h"

// load_mirror and refresh read these columns by position, 0 to 5, so a change of order here must
// be made in both.
#define CUSTOMER_COLUMNS "customer_id, full_name, phone, folded_name, folded_phone, folded_more"

// Returns the offset where the text starts: with 10 bytes in the buffer, adding "abc" returns 10
// and leaves 13. Rows keep offsets, not pointers, because an append may move the buffer.
quint32 SearchMirror::add_text(std::string& buffer, std::string_view s) {
    const auto at = quint32(buffer.size());
    buffer.append(s);
    return at;
}

// refresh takes no status out of the list, even when its last order leaves, so the indexes held by
// other orders stay valid.
qint32 SearchMirror::intern(std::string_view status) {
    for (size_t i = 0; i < statuses_.size(); ++i)
        if (statuses_[i] == status) return qint32(i);
    statuses_.emplace_back(status);
    return qint32(statuses_.size() - 1);
}

// The -2 differs from the -1 of a NULL status, so a search for an unknown status does not match
// the orders without one.
qint32 SearchMirror::status_index(std::string_view status) const {
    for (size_t i = 0; i < statuses_.size(); ++i)
        if (statuses_[i] == status) return qint32(i);
    return -2;
}

// The thread writes `result` and `ok`, and the owner reads them after joining it, so only the two
// flags used while it runs are atomic.
struct SearchMirror::Loader {
    std::atomic<bool> cancel{false};
    SearchMirror result;
    bool ok = false;
    std::atomic<bool> done{false};
    std::thread thread;
};

SearchMirror::SearchMirror() = default;
// Destroying a std::thread that is still joinable ends the program, so the loader is joined first.
SearchMirror::~SearchMirror() { invalidate(); }

// Drops the copy and any load under way. The loader looks at `cancel` between chunks, so the join
// may wait for the current one. The version rises and the change list restarts from it, so
// positions derived from the old copy are seen to be stale.
void SearchMirror::invalidate() {
    if (loader_) {
        loader_->cancel = true;
        if (loader_->thread.joinable()) loader_->thread.join();
        loader_.reset();
    }
    queued_orders_.clear();
    queued_customers_.clear();
    loaded_ = false;
    ++version_;
    changes_.clear();
    changed_rows_ = 0;
    changes_base_ = version_;
    orders_ = {};
    customers_ = {};
    order_text_ = {};
    customer_text_ = {};
    statuses_ = {};
    garbage_ = 0;
}

namespace {

#define MIRROR_ORDER "SELECT repair_id, customer_id, master_id, status, folded FROM search_orders"
#define MIRROR_CUSTOMER "SELECT " CUSTOMER_COLUMNS " FROM search_customers"

qint64 id_or_none(const Stepper& st, int i) { return st.is_integer(i) ? st.integer(i) : SearchMirror::NONE; }

}  // namespace

namespace {

// A statement on a plain connection: the loader thread has no DB object.
class RawRows {
public:
    RawRows(sqlite3* conn, const char* sql) : conn_(conn) {
        ok_ = sqlite3_prepare_v2(conn, sql, -1, &st_, nullptr) == SQLITE_OK;
    }
    ~RawRows() { sqlite3_finalize(st_); }
    RawRows(const RawRows&) = delete;
    RawRows& operator=(const RawRows&) = delete;
    // SQLite takes new bindings only on a statement that has been reset, hence the order.
    void restart(qint64 after) {
        sqlite3_reset(st_);
        sqlite3_bind_int64(st_, 1, after);
    }
    // true: a row; false: the end. Throws on an error.
    bool step() {
        if (!ok_) fail();
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail();
        return false;
    }
    // The view points into SQLite's memory and holds until the next step or reset, so callers copy
    // it before moving on. NULL reads as an empty text; is_null() tells the two apart.
    std::string_view text(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        return p ? std::string_view(p, size_t(sqlite3_column_bytes(st_, i))) : std::string_view();
    }
    bool is_null(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
    qint64 id_or_none(int i) const {
        return sqlite3_column_type(st_, i) == SQLITE_INTEGER ? sqlite3_column_int64(st_, i) : SearchMirror::NONE;
    }
    qint64 integer(int i) const { return sqlite3_column_int64(st_, i); }

private:
    [[noreturn]] void fail() const {
        throw DbError(sqlite3_extended_errcode(conn_), QString::fromUtf8(sqlite3_errmsg(conn_)));
    }
    sqlite3* conn_;
    sqlite3_stmt* st_ = nullptr;
    bool ok_ = false;
};

// Rows per statement of the loader: outside a transaction each is a read transaction of its
// own, so a writer waits at most for one chunk.
constexpr int CHUNK = 20000;

}  // namespace

// Reads in chunks, each starting after the last id of the one before: 45000 orders come as 20000,
// 20000 and 5000, and the short chunk ends the loop. Exactly 40000 take a third, empty chunk. The
// LIMIT in both statements must equal CHUNK; a smaller one would make the first chunk look like
// the last.
void load_mirror(sqlite3* conn, SearchMirror& into, const std::atomic<bool>* cancel) {
    {
        RawRows rows(conn, MIRROR_ORDER " WHERE repair_id > ? ORDER BY repair_id LIMIT 20000");
        for (qint64 after = std::numeric_limits<qint64>::min();;) {
            rows.restart(after);
            int n = 0;
            while (rows.step()) {
                const std::string_view t = rows.text(4);
                after = rows.integer(0);
                into.orders_.push_back({after, rows.id_or_none(1), rows.id_or_none(2),
                                        rows.is_null(3) ? -1 : into.intern(rows.text(3)),
                                        into.add_text(into.order_text_, t), quint32(t.size())});
                ++n;
            }
            // A cancelled load stops with part of the rows; start_loading then leaves `ok` false,
            // so that part is not taken over.
            if (n < CHUNK || (cancel && *cancel)) break;
        }
    }
    {
        RawRows rows(conn, MIRROR_CUSTOMER " WHERE customer_id > ? ORDER BY customer_id LIMIT 20000");
        for (qint64 after = std::numeric_limits<qint64>::min();;) {
            rows.restart(after);
            int n = 0;
            while (rows.step()) {
                SearchMirror::Customer c{};
                c.id = after = rows.integer(0);
                c.name_null = rows.is_null(1);
                c.phone_null = rows.is_null(2);
                // Sizes count UTF-8 bytes, and the five texts lie one after another: if "Иванов"
                // (12 bytes) begins at 100, the phone begins at 112.
                c.name_size = quint32(rows.text(1).size());
                c.name_begin = into.add_text(into.customer_text_, rows.text(1));
                c.phone_size = quint32(rows.text(2).size());
                c.phone_begin = into.add_text(into.customer_text_, rows.text(2));
                c.fname_size = quint32(rows.text(3).size());
                c.fname_begin = into.add_text(into.customer_text_, rows.text(3));
                c.fphone_size = quint32(rows.text(4).size());
                c.fphone_begin = into.add_text(into.customer_text_, rows.text(4));
                c.fmore_size = quint32(rows.text(5).size());
                c.fmore_begin = into.add_text(into.customer_text_, rows.text(5));
                into.customers_.push_back(c);
                ++n;
            }
            if (n < CHUNK || (cancel && *cancel)) break;
        }
    }
    into.loaded_ = true;
    ++into.version_;
    into.changes_.clear();
    into.changed_rows_ = 0;
    into.changes_base_ = into.version_;
}

void SearchMirror::start_loading(const QString& path) {
    if (loaded_ || loader_) return;
    loader_ = std::make_unique<Loader>();
    // The thread works through this plain pointer, so the Loader must outlive it: invalidate() and
    // ensure_loaded() both join before they reset loader_.
    Loader* l = loader_.get();
    const QByteArray file = path.toUtf8();
    l->thread = std::thread([l, file] {
        sqlite3* conn = nullptr;
        if (sqlite3_open_v2(file.constData(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(conn, 5000);
            // An exception that leaves a thread's function ends the program, so everything is
            // caught here.
            try {
                load_mirror(conn, l->result, &l->cancel);
                l->ok = !l->cancel;
            } catch (...) {
                l->ok = false;  // the copy is then read on the main connection when needed
            }
        }
        // The statements of load_mirror are finalized by now; SQLite refuses to close a connection
        // that still has some.
        sqlite3_close(conn);
        l->done = true;
    });
}

// False once the thread has finished, though loader_ stays until the copy is taken over, and
// refresh goes on queueing until then.
bool SearchMirror::loading() const { return loader_ && !loader_->done; }

// The loaded copy's own version is not taken: this one keeps counting up from its own, so a
// version handed out earlier cannot come to stand for the new rows.
void SearchMirror::take_over(SearchMirror& loaded) {
    orders_.swap(loaded.orders_);
    customers_.swap(loaded.customers_);
    order_text_.swap(loaded.order_text_);
    customer_text_.swap(loaded.customer_text_);
    statuses_.swap(loaded.statuses_);
    garbage_ = 0;
    loaded_ = true;
    ++version_;
    changes_.clear();
    changed_rows_ = 0;
    changes_base_ = version_;
}

void SearchMirror::ensure_loaded(DB& db) {
    if (loaded_) return;
    if (loader_) {
        if (loader_->thread.joinable()) loader_->thread.join();
        const bool ok = loader_->ok;
        if (ok) take_over(loader_->result);
        loader_.reset();
        // The queues are emptied and loader_ reset before refresh is called, because with a loader
        // present it would only queue the ids again.
        std::vector<qint64> orders, customers;
        orders.swap(queued_orders_);
        customers.swap(queued_customers_);
        if (ok) {
            refresh(db, orders, customers);
            return;
        }
    }
    // Clears what an earlier load may have left when it threw midway; its rows would otherwise be
    // appended to a second time. Queued ids are not needed here, as the full read sees their rows.
    invalidate();
    load_mirror(db.conn(), *this, nullptr);
}

// Appends to the lists without clearing them. With changes 5, 6 and 7 kept since base 4, asking
// from 5 gives the rows of 6 and 7, from 7 none, and from 3 returns false.
bool SearchMirror::changes_since(quint64 version, std::vector<qint64>& orders, std::vector<qint64>& customers) const {
    if (!loaded_ || version < changes_base_ || version > version_) return false;
    for (const Change& c : changes_)
        if (c.version > version) {
            orders.insert(orders.end(), c.orders.begin(), c.orders.end());
            customers.insert(customers.end(), c.customers.begin(), c.customers.end());
        }
    return true;
}

void SearchMirror::refresh(DB& db, const std::vector<qint64>& orders, const std::vector<qint64>& customers) {
    if (loader_) {
        // Read again once the load under way is taken over.
        queued_orders_.insert(queued_orders_.end(), orders.begin(), orders.end());
        queued_customers_.insert(queued_customers_.end(), customers.begin(), customers.end());
        return;
    }
    // Without a copy there is nothing to patch; the next load reads these rows with the rest.
    if (!loaded_) return;
    if (!orders.empty() || !customers.empty()) {
        ++version_;
        changed_rows_ += orders.size() + customers.size();
        // The limit bounds the change list, not the patching: with 99990 ids noted, 20 more drop
        // the list and move its base to this version, while the rows below are still read again.
        if (changed_rows_ > 100000) {
            changes_.clear();
            changed_rows_ = 0;
            changes_base_ = version_;
        } else {
            changes_.push_back({version_, orders, customers});
        }
    }
    if (!orders.empty()) {
        Stepper st(db, MIRROR_ORDER " WHERE repair_id = ?");
        for (const qint64 id : orders) {
            st.reset();
            st.bind_integer(1, id);
            // Finds the row, or the place where inserting it keeps the ids ascending. A repeated
            // id finds the row of its first pass and replaces it.
            auto it =
                std::lower_bound(orders_.begin(), orders_.end(), id, [](const Order& o, qint64 v) { return o.id < v; });
            const bool present = it != orders_.end() && it->id == id;
            // Counted before the row is erased or overwritten, since its size is lost then; either
            // way its old text is no longer pointed at.
            if (present) garbage_ += it->size;
            if (!st.step()) {
                if (present) orders_.erase(it);
                continue;
            }
            const std::string_view t = st.text(4);
            const Order o{id,
                          id_or_none(st, 1),
                          id_or_none(st, 2),
                          st.is_null(3) ? -1 : intern(st.text(3)),
                          add_text(order_text_, t),
                          quint32(t.size())};
            if (present)
                *it = o;
            else
                orders_.insert(it, o);
        }
    }
    if (!customers.empty()) {
        Stepper st(db, MIRROR_CUSTOMER " WHERE customer_id = ?");
        for (const qint64 id : customers) {
            st.reset();
            st.bind_integer(1, id);
            auto it = std::lower_bound(customers_.begin(), customers_.end(), id,
                                       [](const Customer& c, qint64 v) { return c.id < v; });
            const bool present = it != customers_.end() && it->id == id;
            if (present) garbage_ += it->name_size + it->phone_size + it->fname_size + it->fphone_size + it->fmore_size;
            if (!st.step()) {
                if (present) customers_.erase(it);
                continue;
            }
            Customer c{};
            c.id = id;
            c.name_null = st.is_null(1);
            c.phone_null = st.is_null(2);
            c.name_size = quint32(st.text(1).size());
            c.name_begin = add_text(customer_text_, st.text(1));
            c.phone_size = quint32(st.text(2).size());
            c.phone_begin = add_text(customer_text_, st.text(2));
            c.fname_size = quint32(st.text(3).size());
            c.fname_begin = add_text(customer_text_, st.text(3));
            c.fphone_size = quint32(st.text(4).size());
            c.fphone_begin = add_text(customer_text_, st.text(4));
            c.fmore_size = quint32(st.text(5).size());
            c.fmore_begin = add_text(customer_text_, st.text(5));
            if (present)
                *it = c;
            else
                customers_.insert(it, c);
        }
    }
    // With 1000 bytes in both buffers, 501 of garbage start a rewrite and 500 do not, so its cost
    // is spread over many changes.
    if (garbage_ > (order_text_.size() + customer_text_.size()) / 2) compact();
}

// Copies the texts still in use to new buffers and points the rows at them. Positions and contents
// stay the same, so the version does not rise, but views taken earlier no longer hold.
void SearchMirror::compact() {
    std::string orders_text, customers_text;
    // garbage_ covers both buffers and may exceed this one; the min keeps the unsigned subtraction
    // from wrapping. With 300 bytes here and 400 of garbage it reserves none, and the string grows
    // as needed.
    orders_text.reserve(order_text_.size() - std::min(order_text_.size(), garbage_));
    for (Order& o : orders_) o.begin = add_text(orders_text, text(o));
    for (Customer& c : customers_) {
        // The views read the old offsets in the old buffer, so they are taken before the offsets
        // change, and the buffers are swapped after the loops.
        const std::string_view n = name(c), p = phone(c), fn = folded_name(c), fp = folded_phone(c),
                               fm = folded_more(c);
        c.name_begin = add_text(customers_text, n);
        c.phone_begin = add_text(customers_text, p);
        c.fname_begin = add_text(customers_text, fn);
        c.fphone_begin = add_text(customers_text, fp);
        c.fmore_begin = add_text(customers_text, fm);
    }
    order_text_.swap(orders_text);
    customer_text_.swap(customers_text);
    garbage_ = 0;
}
