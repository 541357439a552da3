#include "store/search_index.h"

#include <sqlite3.h>

#include <QString>
#include <cstring>

#include "store/db.h"

namespace search_text {

QByteArray fold(QStringView text) { return text.toString().toCaseFolded().toUtf8(); }

bool contains(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    if (haystack.size() < needle.size()) return false;
    // glibc's memmem is far quicker than a loop of compares on long texts.
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace search_text

namespace {

void sql_fold(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    const QByteArray folded = search_text::fold(QString::fromUtf8(p, n));
    sqlite3_result_text64(ctx, folded.constData(), sqlite3_uint64(folded.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

constexpr std::string_view CREATE = R"SQL(
CREATE TABLE IF NOT EXISTS search_orders (
    repair_id INTEGER PRIMARY KEY,
    customer_id INTEGER,
    master_id INTEGER,
    status TEXT,
    folded TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS search_customers (
    customer_id INTEGER PRIMARY KEY,
    full_name TEXT,
    phone TEXT,
    folded_name TEXT,
    folded_phone TEXT
);
)SQL";

// The folded text of an order row, as one expression over repairs.
#define ORDER_ROW                                                                                             \
    "SELECT id, customer_id, assigned_master_id, status, "                                                    \
    "zt_fold(COALESCE(ticket_no, '') || char(31) || COALESCE(model, '') || char(31) || COALESCE(issue, '')) " \
    "FROM repairs"
#define CUSTOMER_ROW "SELECT id, full_name, phone, zt_fold(full_name), zt_fold(phone) FROM customers"

bool table_exists(DB& db, const char* name) {
    return db.one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {QString::fromLatin1(name)})
        .has_value();
}

// Same number of rows and same highest id: what a write outside the program most likely upsets.
bool agrees(DB& db, const char* sql) {
    const auto r = db.one(sql);
    return r && r->at(0).toLongLong() == r->at(1).toLongLong() && r->at(2) == r->at(3);
}

}  // namespace

void SearchIndex::register_functions(sqlite3* conn) {
    sqlite3_create_function_v2(conn, "zt_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sql_fold, nullptr,
                               nullptr, nullptr);
}

void SearchIndex::rebuild(DB& db) {
    Transaction tx(db);
    db.exec_script(CREATE);
    db.exec("DELETE FROM search_orders");
    db.exec("DELETE FROM search_customers");
    db.exec("INSERT INTO search_orders(repair_id, customer_id, master_id, status, folded) " ORDER_ROW);
    db.exec("INSERT INTO search_customers(customer_id, full_name, phone, folded_name, folded_phone) " CUSTOMER_ROW);
    tx.commit();
}

void SearchIndex::ensure(DB& db) {
    const bool present = table_exists(db, "search_orders") && table_exists(db, "search_customers");
    if (present &&
        agrees(db,
               "SELECT (SELECT COUNT(*) FROM repairs), (SELECT COUNT(*) FROM search_orders), "
               "(SELECT MAX(id) FROM repairs), (SELECT MAX(repair_id) FROM search_orders)") &&
        agrees(db,
               "SELECT (SELECT COUNT(*) FROM customers), (SELECT COUNT(*) FROM search_customers), "
               "(SELECT MAX(id) FROM customers), (SELECT MAX(customer_id) FROM search_customers)"))
        return;
    rebuild(db);
}

void SearchIndex::update_orders(DB& db, const std::vector<qint64>& ids) {
    for (const qint64 id : ids) {
        db.exec("DELETE FROM search_orders WHERE repair_id = ?", {id});
        db.exec("INSERT INTO search_orders(repair_id, customer_id, master_id, status, folded) " ORDER_ROW
                " WHERE id = ?",
                {id});
    }
}

void SearchIndex::update_customers(DB& db, const std::vector<qint64>& ids) {
    for (const qint64 id : ids) {
        db.exec("DELETE FROM search_customers WHERE customer_id = ?", {id});
        db.exec("INSERT INTO search_customers(customer_id, full_name, phone, folded_name, folded_phone) " CUSTOMER_ROW
                " WHERE id = ?",
                {id});
    }
}
