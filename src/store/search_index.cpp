/*
 * Keeps a case-folded copy of the searchable text of orders and customers in two tables of the
 * SQLite file, and a mirror in memory in step with them. attach() has to come first on a
 * connection, since the statements that fill the tables call the zt_fold function it registers.
 * ensure() then refills both tables if they are missing, lack a column or disagree with their
 * sources. After that a commit follower folds the written rows again before the commit and
 * refreshes the mirror after it.
 */
#include "store/search_index.h"

#include <sqlite3.h>

#include <QString>
#include <algorithm>
#include <cstring>
#include <thread>

#include "store/db.h"
#include "store/stepper.h"

namespace search_text {

// The search functions below compare bytes, so haystack and needle must both be folded this way:
// "ИВАНОВ" and "Иванов" then give the same bytes.
QByteArray fold(QStringView text) { return text.toString().toCaseFolded().toUtf8(); }

bool contains(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    if (haystack.size() < needle.size()) return false;
    // glibc's memmem is far quicker than a loop of compares on long texts.
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

// The length counts UTF-8 bytes: two Cyrillic letters (4 bytes) already get a searcher, three
// Latin ones (3 bytes) go through contains(). The standard searchers keep iterators, not a copy,
// so the needle's bytes must outlive the Finder.
Finder::Finder(std::string_view needle) : needle_(needle) {
    if (needle.size() >= 4) searcher_.emplace(needle.begin(), needle.end());
}

bool Finder::in(std::string_view haystack) const {
    if (!searcher_) return contains(haystack, needle_);
    if (haystack.size() < needle_.size()) return false;
    return std::search(haystack.begin(), haystack.end(), *searcher_) != haystack.end();
}

}  // namespace search_text

namespace {

void sql_fold(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is fetched before its length: this call may convert the value to UTF-8, and the
    // byte count must be that of the converted text.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    const QByteArray folded = search_text::fold(QString::fromUtf8(p, n));
    // SQLITE_TRANSIENT makes SQLite copy the bytes, as folded is destroyed on return.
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
    folded_phone TEXT,
    folded_more TEXT
);
)SQL";

// The folded text of an order row, as one expression over repairs.
#define ORDER_ROW                                                                                             \
    "SELECT id, customer_id, assigned_master_id, status, "                                                    \
    "zt_fold(COALESCE(ticket_no, '') || char(31) || COALESCE(model, '') || char(31) || COALESCE(issue, '')) " \
    "FROM repairs"
// The separator char(31) stops a match from running across two fields: phone2 "12" and email
// "34@x" would otherwise be found by "123". COALESCE is needed because || with a NULL yields NULL.
// The order of the values must be that of CUSTOMER_COLUMNS.
#define CUSTOMER_ROW                                                    \
    "SELECT id, full_name, phone, zt_fold(full_name), zt_fold(phone), " \
    "zt_fold(COALESCE(phone2, '') || char(31) || COALESCE(email, '')) FROM customers"
#define CUSTOMER_COLUMNS "customer_id, full_name, phone, folded_name, folded_phone, folded_more"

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

namespace {

// The index's upkeep on the connection: the rows written to the two tables it folds.
class SearchUpkeep : public CommitFollower {
public:
    // The order here fixes the indexes used below: written[0] is repairs, written[1] customers.
    // The search tables are not listed, so the upkeep's own writes are not reported back to it.
    std::vector<std::string> watched_tables() const override { return {"repairs", "customers"}; }

    void before_commit(DB& db, const std::vector<WrittenRows>& written) override {
        const WrittenRows& orders = written[0];
        const WrittenRows& customers = written[1];
        // Without a full list of ids for either table, both are refilled.
        if (orders.all || customers.all) {
            SearchIndex::rebuild(db);
        } else {
            SearchIndex::update_orders(db, orders.ids);
            SearchIndex::update_customers(db, customers.ids);
        }
    }

    void after_commit(DB& db, const std::vector<WrittenRows>& written) override {
        const WrittenRows& orders = written[0];
        const WrittenRows& customers = written[1];
        if (orders.all || customers.all) {
            mirror.invalidate();
            return;
        }
        try {
            mirror.refresh(db, orders.ids, customers.ids);
        } catch (const DbError&) {
            // The write is committed; the copy is read afresh when next needed.
            mirror.invalidate();
        }
    }

    void forget() override { mirror.invalidate(); }

    // The connection holds a plain pointer to this member, so the follower must live as long as
    // that pointer is used.
    SearchMirror mirror;
};

}  // namespace

void SearchIndex::attach(DB& db) {
    // A second call on the same connection would add a second follower and fold each written row
    // twice.
    if (db.has_search_mirror()) return;
    sqlite3_create_function_v2(db.conn(), "zt_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sql_fold, nullptr,
                               nullptr, nullptr);
    auto upkeep = std::make_unique<SearchUpkeep>();
    // The address is taken before the move, which leaves upkeep empty; the object itself stays
    // where it is on the heap.
    db.set_search_mirror(&upkeep->mirror);
    db.add_follower(std::move(upkeep));
}

// Also runs inside a transaction that is already open, as when init_schema() calls ensure().
void SearchIndex::rebuild(DB& db) {
    Transaction tx(db);
    // A table of an older version lacks the second phone and the e-mail: made afresh.
    if (table_exists(db, "search_customers") &&
        !db.one("SELECT 1 FROM pragma_table_info('search_customers') WHERE name = 'folded_more'"))
        db.exec_script("DROP TABLE search_customers");
    // Comes after the drop, because IF NOT EXISTS would leave an old table with its old columns.
    db.exec_script(CREATE);
    db.exec("DELETE FROM search_orders");
    db.exec("DELETE FROM search_customers");
    db.exec("INSERT INTO search_orders(repair_id, customer_id, master_id, status, folded) " ORDER_ROW);
    db.exec("INSERT INTO search_customers(" CUSTOMER_COLUMNS ") " CUSTOMER_ROW);
    tx.commit();
    db.search_mirror().invalidate();
}

void SearchIndex::ensure(DB& db) {
    // Tested before the counts, whose statements would fail on a missing table.
    const bool present = table_exists(db, "search_orders") && table_exists(db, "search_customers") &&
                         db.one("SELECT 1 FROM pragma_table_info('search_customers') WHERE name = 'folded_more'");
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

// Deleting and inserting again serves new, changed and deleted orders alike. With ids 7 and 9,
// where order 9 is gone from repairs, 7 is folded afresh, while the SELECT for 9 finds nothing and
// its row stays removed.
void SearchIndex::update_orders(DB& db, const std::vector<qint64>& ids) {
    for (const qint64 id : ids) {
        db.exec("DELETE FROM search_orders WHERE repair_id = ?", {id});
        db.exec("INSERT INTO search_orders(repair_id, customer_id, master_id, status, folded) " ORDER_ROW
                " WHERE id = ?",
                {id});
    }
}

// Works as update_orders() does. Order rows hold just the customer's id, so a changed name or
// phone leaves them as they are.
void SearchIndex::update_customers(DB& db, const std::vector<qint64>& ids) {
    for (const qint64 id : ids) {
        db.exec("DELETE FROM search_customers WHERE customer_id = ?", {id});
        db.exec("INSERT INTO search_customers(" CUSTOMER_COLUMNS ") " CUSTOMER_ROW " WHERE id = ?", {id});
    }
}
