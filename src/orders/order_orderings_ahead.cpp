// The orderings of the order list read ahead, off the window's thread (OrderOrderings::prepare).
#include <sqlite3.h>

#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "orders/order_pages.h"

namespace {

using By = OrderSort::By;
using Users = std::vector<std::pair<qint64, std::string>>;

constexpr int COLUMNS = int(By::Cost) + 1;
// Rows copied from the file per statement: each holds a read lock on it only that long.
constexpr int STRETCH = 20000;

// What the orderings read, copied into memory a stretch of ids at a time. Every order or
// customer written meanwhile is one the search copy counts as changed since the version the
// reading began at, and OrderOrderings moves it into place when it takes an order up; the
// others read the same in every stretch.
struct Copy {
    const char* table;
    const char* create;
    const char* fill;  // ?1 the last id copied
};
constexpr Copy COPIES[] = {
    {"u", "CREATE TABLE u(id INTEGER PRIMARY KEY, full_name TEXT)",
     "INSERT INTO u SELECT id, ifnull(full_name, '') FROM f.users WHERE id > ?1 ORDER BY id LIMIT ?2"},
    {"c", "CREATE TABLE c(id INTEGER PRIMARY KEY, full_name TEXT, phone TEXT)",
     "INSERT INTO c SELECT id, ifnull(full_name, ''), ifnull(phone, '') FROM f.customers WHERE id > ?1 "
     "ORDER BY id LIMIT ?2"},
    {"r",
     "CREATE TABLE r(id INTEGER PRIMARY KEY, ticket_no, received_at, device_type, brand, model, status, "
     "final_cost, customer_id, assigned_master_id)",
     "INSERT INTO r SELECT id, ticket_no, received_at, device_type, brand, model, ifnull(status, ''), final_cost, "
     "customer_id, assigned_master_id FROM f.repairs WHERE id > ?1 ORDER BY id LIMIT ?2"},
};

// Each column's ids in its order, ties by id, as OrderOrderings reads them itself; the most
// clicked first. Orders without their customer are never listed and are left out.
struct Ordering {
    By by;
    const char* sql;
};
constexpr Ordering ORDERINGS[] = {
    {By::Date, "SELECT id FROM r ORDER BY received_at, id"},
    {By::Client, "SELECT r.id FROM r JOIN c ON c.id = r.customer_id ORDER BY c.full_name, r.id"},
    {By::Status, "SELECT id FROM r ORDER BY status, id"},
    {By::Master,
     "SELECT r.id FROM r LEFT JOIN u ON u.id = r.assigned_master_id ORDER BY ifnull(u.full_name, ''), r.id"},
    {By::Cost, "SELECT id FROM r ORDER BY final_cost, id"},
    {By::Ticket, "SELECT id FROM r ORDER BY length(ticket_no), ticket_no, id"},
    {By::Phone, "SELECT r.id FROM r JOIN c ON c.id = r.customer_id ORDER BY c.phone, r.id"},
    {By::Device, "SELECT id FROM r ORDER BY device_type, id"},
    {By::Model, "SELECT id FROM r ORDER BY brand, model, id"},
};

bool run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Copies a table a stretch at a time; false when a statement fails (or is interrupted).
bool copy_table(sqlite3* db, const Copy& copy) {
    if (!run(db, copy.create)) return false;
    sqlite3_stmt* fill = nullptr;
    sqlite3_stmt* last = nullptr;
    const std::string last_sql = std::string("SELECT ifnull(MAX(id), -9223372036854775807 - 1) FROM ") + copy.table;
    bool ok = sqlite3_prepare_v2(db, copy.fill, -1, &fill, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, last_sql.c_str(), -1, &last, nullptr) == SQLITE_OK;
    while (ok) {
        ok = sqlite3_step(last) == SQLITE_ROW;
        const sqlite3_int64 from = ok ? sqlite3_column_int64(last, 0) : 0;
        sqlite3_reset(last);
        if (!ok) break;
        sqlite3_bind_int64(fill, 1, from);
        sqlite3_bind_int(fill, 2, STRETCH);
        ok = sqlite3_step(fill) == SQLITE_DONE;
        sqlite3_reset(fill);
        if (ok && sqlite3_changes(db) < STRETCH) break;
    }
    sqlite3_finalize(fill);
    sqlite3_finalize(last);
    return ok;
}

std::vector<qint64> ids_of(sqlite3* db, const char* sql, bool& ok) {
    std::vector<qint64> ids;
    sqlite3_stmt* st = nullptr;
    ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st, 0));
    ok = ok && rc == SQLITE_DONE;
    sqlite3_finalize(st);
    return ids;
}

}  // namespace

struct OrderOrderings::Preparation {
    quint64 version = 0;
    std::thread worker;
    mutable std::mutex m;
    mutable std::condition_variable done_cv;
    bool finished = false;
    sqlite3* db = nullptr;  // while the worker reads; interrupted when the list goes
    std::atomic<bool> stop{false};
    bool ready[COLUMNS] = {};
    std::vector<qint64> ids[COLUMNS];
    Users users;

    void read(const QString& path);
};

void OrderOrderings::Preparation::read(const QString& path) {
    sqlite3* c = nullptr;
    // The file is attached read-only to a private temporary database (on disk, deleted when it
    // closes, so that a million orders cost little memory), where the copy is ordered.
    bool ok = sqlite3_open_v2("", &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) == SQLITE_OK;
    if (ok) {
        std::lock_guard lock(m);
        db = c;
        ok = !stop;
    }
    if (ok) {
        sqlite3_busy_timeout(c, 5000);
        sqlite3_stmt* attach = nullptr;
        const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?mode=ro";
        ok = sqlite3_prepare_v2(c, "ATTACH ? AS f", -1, &attach, nullptr) == SQLITE_OK;
        if (ok) sqlite3_bind_text(attach, 1, uri.constData(), int(uri.size()), SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(attach) == SQLITE_DONE;
        sqlite3_finalize(attach);
        ok = ok && run(c, "PRAGMA cache_size = -16384");
    }
    for (const Copy& copy : COPIES) ok = ok && !stop && copy_table(c, copy);
    if (ok) run(c, "DETACH f");
    Users read_users;
    if (ok) {
        sqlite3_stmt* st = nullptr;
        ok = sqlite3_prepare_v2(c, "SELECT id, full_name FROM u ORDER BY id", -1, &st, nullptr) == SQLITE_OK;
        while (ok && sqlite3_step(st) == SQLITE_ROW)
            read_users.emplace_back(sqlite3_column_int64(st, 0),
                                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                                size_t(sqlite3_column_bytes(st, 1))));
        sqlite3_finalize(st);
    }
    for (const Ordering& o : ORDERINGS) {
        if (!ok || stop) break;
        std::vector<qint64> found = ids_of(c, o.sql, ok);
        if (!ok) break;
        std::lock_guard lock(m);
        ids[int(o.by)] = std::move(found);
        if (o.by == By::Master) users = read_users;
        ready[int(o.by)] = true;
    }
    std::lock_guard lock(m);
    db = nullptr;
    sqlite3_close(c);
    finished = true;
    done_cv.notify_all();
}

OrderOrderings::OrderOrderings() = default;

OrderOrderings::~OrderOrderings() {
    if (!preparation_) return;
    {
        std::lock_guard lock(preparation_->m);
        preparation_->stop = true;
        if (preparation_->db) sqlite3_interrupt(preparation_->db);
    }
    preparation_->worker.join();
}

void OrderOrderings::prepare(const QString& path, quint64 version) {
    if (preparation_) return;
    preparation_ = std::make_unique<Preparation>();
    preparation_->version = version;
    Preparation* p = preparation_.get();
    p->worker = std::thread([p, path] { p->read(path); });
}

bool OrderOrderings::pending(OrderSort::By by) const {
    if (!preparation_ || cached_[int(by)].valid || by == By::Id) return false;
    std::lock_guard lock(preparation_->m);
    return !preparation_->finished && !preparation_->ready[int(by)];
}

void OrderOrderings::wait_prepared() const {
    if (!preparation_) return;
    std::unique_lock lock(preparation_->m);
    preparation_->done_cv.wait(lock, [&] { return preparation_->finished; });
}

void OrderOrderings::take_prepared(OrderSort::By by, Cached& c) {
    if (!preparation_ || c.valid) return;
    std::lock_guard lock(preparation_->m);
    if (!preparation_->ready[int(by)]) return;
    preparation_->ready[int(by)] = false;  // taken once; later it is kept up by of() itself
    c.ids = std::move(preparation_->ids[int(by)]);
    c.version = preparation_->version;
    c.valid = true;
    if (by == By::Master) users_ = std::move(preparation_->users);
}
