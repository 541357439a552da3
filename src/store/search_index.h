#pragma once
// The order search and the customer suggestions compare letters without case in every alphabet
// ("Иванов" finds "иванов"; "ё" and "е" stay different) and take "%" and "_" as ordinary
// characters. SQLite's LIKE does neither, and folding every order's texts on every key press
// would cost more than the search itself, so the texts are kept folded in two tables:
//
//   search_orders     one row per order: its customer, technician, status, and ticket, model
//                     and issue folded, joined by U+001F
//   search_customers  one row per customer: name and phone as stored and folded, and the
//                     second phone and e-mail folded, joined by U+001F
//
// They are plain tables (no triggers, no views), kept up to date by the index itself: attached to
// the connection as a follower of repairs and customers (commit_follower.h), it refolds every row
// written to them, whatever statement wrote it, inside the same transaction just before it
// commits, and refreshes the copy in memory after the commit. A file whose tables are missing
// or disagree with its orders and customers (an older version, another tool) is indexed afresh
// when it is opened.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/search_mirror.h"

class DB;
struct sqlite3;

namespace search_text {

// The text as the search compares it: Unicode case folding, as UTF-8.
QByteArray fold(QStringView text);
// Whether the folded `needle` occurs in the folded `haystack`. An empty needle occurs everywhere.
bool contains(std::string_view haystack, std::string_view needle);

// The same test for one needle over many texts, prepared once (Boyer-Moore-Horspool for a
// needle of several bytes, memmem for a short one).
class Finder {
public:
    explicit Finder(std::string_view needle);
    bool in(std::string_view haystack) const;

private:
    std::string_view needle_;
    std::optional<std::boyer_moore_horspool_searcher<std::string_view::const_iterator>> searcher_;
};

}  // namespace search_text

class SearchIndex {
public:
    // Separates the folded fields of an order, so that no search text matches across two.
    static constexpr char FIELD_SEPARATOR = '\x1F';

    // Rebuilds both tables from repairs and customers, creating them when absent. Call it after
    // anything that replaced data behind the connection's back (a restore through the backup
    // API does it itself); ordinary writes, imports included, keep the index by themselves.
    static void rebuild(DB& db);
    // At opening: creates the tables, and rebuilds them when they were absent or disagree with
    // the orders and customers.
    static void ensure(DB& db);

    // Refolds these orders / customers (a row that is gone leaves the index).
    static void update_orders(DB& db, const std::vector<qint64>& ids);
    static void update_customers(DB& db, const std::vector<qint64>& ids);

    // Follows the connection's writes to orders and customers from now on and gives it its copy
    // in memory (DB::search_mirror); once per connection, later calls do nothing. Also adds the
    // SQL function zt_fold(text), used only in the statements above, never in the schema, so the
    // file stays readable and writable by any SQLite.
    static void attach(DB& db);
};
