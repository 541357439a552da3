#pragma once
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/install_settings.h"
#include "store/data_changes.h"
#include "store/row.h"

struct sqlite3;
class Clock;
class SearchMirror;

using Params = QVariantList;

// A failure reported by SQLite. The common failures of a file (full disk, read-only, locked,
// damaged, I/O) are told in a Russian sentence followed by SQLite's own text.
class DbError : public std::runtime_error {
public:
    DbError(int code, const QString& sqlite_text);
    int code() const { return code_; }  // extended result code
    // What the user is shown.
    QString message() const { return message_; }
    // SQLite's own text, unchanged.
    QString sqlite_text() const { return sqlite_text_; }
    // The Russian sentence for a primary result code, or empty.
    static QString explanation(int code);
    bool is_constraint() const;
    // True only for "UNIQUE constraint failed: <columns>" with exactly these columns,
    // e.g. "device_types.name" or "repairs.ticket_no".
    bool is_unique_violation(const QString& columns) const;

private:
    int code_;
    QString sqlite_text_;
    QString message_;
};

// A file that holds tables of some other program; it is left untouched.
class ForeignDatabaseError : public DbError {
public:
    explicit ForeignDatabaseError(const QString& path);
};

struct ExecResult {
    qint64 last_insert_id = 0;
    int changes = 0;
};

// The one connection to the database file. Single statements outside a Transaction are
// committed at once; inside one they join it.
class DB {
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int BUSY_TIMEOUT_MS = 5000;

    // Opens (creating if missing), switches foreign keys on, then creates, upgrades and seeds.
    // A file that holds tables but is not this program's database throws ForeignDatabaseError.
    DB(const QString& path, const InstallSettings& settings, const Clock& clock);
    ~DB();
    DB(const DB&) = delete;
    DB& operator=(const DB&) = delete;

    std::optional<Row> one(std::string_view sql, const Params& params = {});
    std::vector<Row> all(std::string_view sql, const Params& params = {});
    // One statement; a second statement in the text is an error, not silently skipped.
    ExecResult exec(std::string_view sql, const Params& params = {});
    // Runs a fixed script of several statements (no parameters).
    void exec_script(std::string_view sql);
    // The value of the first column of the first row, or null.
    QVariant scalar(std::string_view sql, const Params& params = {});

    QString next_ticket();

    std::set<QString> role_permissions(const QString& role) const;
    bool has_permission(const UserRecord& user, std::string_view permission);

    // Whole-database copies through SQLite's online backup.
    void backup_to(const QString& path);
    void restore_from(const QString& path);

    // Creates missing tables, adds later columns and seeds what is empty, in one transaction.
    // Runs at every open, and on the live connection right after a restore.
    void init_schema(const InstallSettings& settings, const Clock& clock);

    void close();
    bool is_open() const { return conn_ != nullptr; }
    QString path() const { return path_; }
    sqlite3* conn() { return conn_; }
    int transaction_depth() const { return depth_; }

    // Told what every committed write changed (see data_changes.h).
    DataChanges& changes() { return changes_; }
    // The search tables in memory (see search_index.h).
    SearchMirror& search_mirror() { return *mirror_; }

private:
    friend class Transaction;
    void create_indexes();
    // What the statements of the running transaction wrote, collected by SQLite's update hook.
    struct Pending {
        unsigned topics = 0;
        std::set<qint64> orders, customers;
        bool all_orders = false, all_customers = false;
    };
    static void on_update(void* self, int op, const char* database, const char* table, long long rowid);
    // Inside the transaction, just before COMMIT: the search index follows the written rows.
    void before_commit();
    // After COMMIT: the pending changes are announced; after ROLLBACK they are dropped.
    void after_commit();
    void discard_pending() { pending_ = Pending(); }
    ExecResult run(std::string_view sql, const Params& params);
    // Throws ForeignDatabaseError for a file with tables but without this program's own.
    void refuse_foreign_file();
    sqlite3* require_open();
    [[noreturn]] void fail(int code);

    sqlite3* conn_ = nullptr;
    QString path_;
    int depth_ = 0;
    Pending pending_;
    DataChanges changes_;
    std::unique_ptr<SearchMirror> mirror_;
};

// BEGIN at the outer level, SAVEPOINT inside; commit() ends it, destruction without
// commit() rolls it back.
class Transaction {
public:
    explicit Transaction(DB& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    DB& db_;
    int level_;
    bool done_ = false;
};
