#pragma once
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/install_settings.h"
#include "store/commit_follower.h"
#include "store/data_changes.h"
#include "store/db_error.h"
#include "store/dialect.h"
#include "store/row.h"

struct sqlite3;
class Clock;
class PgConnection;
class SearchMirror;

// A database on a PostgreSQL server, named by a libpq connection string.
struct ServerAddress {
    QString conninfo;
};

using Params = QVariantList;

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
    // The same on a server: connects, then creates, upgrades and seeds under an advisory lock.
    DB(const ServerAddress& server, const InstallSettings& settings, const Clock& clock);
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

    // How many times in all in_transaction runs an action that another workstation's
    // transaction keeps getting in the way of.
    static constexpr int MAX_ATTEMPTS = 5;
    // Runs the action as one transaction. On a serialization failure or a deadlock (the server
    // only) the whole transaction is rolled back and the action run again, after a short pause
    // that grows, at most MAX_ATTEMPTS times in all; then the last failure is thrown, its message
    // a Russian sentence and the server's text. Inside an open transaction it only joins it: the
    // outer one is what can be run again. The action must change nothing but the database.
    void in_transaction(const std::function<void()>& action);

    std::set<QString> role_permissions(const QString& role) const;
    bool has_permission(const UserRecord& user, std::string_view permission);

    // Whole-database copies through SQLite's online backup.
    void backup_to(const QString& path);
    void restore_from(const QString& path);

    // Creates missing tables, adds later columns and seeds what is empty, in one transaction.
    // Runs at every open, and on the live connection right after a restore.
    void init_schema(const InstallSettings& settings, const Clock& clock);

    void close();
    bool is_open() const { return conn_ != nullptr || pg_ != nullptr; }
    Engine engine() const { return pg_ ? Engine::Postgres : Engine::Sqlite; }
    const Dialect& dialect() const { return dialect_of(engine()); }
    QString path() const { return path_; }
    // The SQLite connection; null on the server.
    sqlite3* conn() { return conn_; }
    int transaction_depth() const { return depth_; }

    // Told what every committed write changed (see data_changes.h).
    DataChanges& changes() { return changes_; }
    // Kept in step with the rows it watches at every commit (see commit_follower.h); the
    // connection owns it. The schema routine attaches the search index this way.
    void add_follower(std::unique_ptr<CommitFollower> follower);
    // The search tables in memory (see search_index.h). The search index, once attached, tells
    // the connection where its copy is; the connection only hands it to callers.
    SearchMirror& search_mirror();
    void set_search_mirror(SearchMirror* mirror) { mirror_ = mirror; }
    bool has_search_mirror() const { return mirror_ != nullptr; }

private:
    friend class Transaction;
    void create_indexes();
    // What the statements of the running transaction wrote, collected by SQLite's update hook:
    // the topics, and the ids of the rows of each watched table (the orders for the change set,
    // then each follower's tables).
    struct Watch {
        std::string table;
        std::set<qint64> ids;
        bool all = false;
    };
    struct Pending {
        unsigned topics = 0;
        std::vector<Watch> watches;
    };
    static void on_update(void* self, int op, const char* database, const char* table, long long rowid);
    // The written rows of the watches [first, first + n).
    std::vector<WrittenRows> written(size_t first, size_t n) const;
    // Inside the transaction, just before COMMIT: the followers write what follows the rows.
    void before_commit();
    // After COMMIT: the followers are told, then the pending changes announced; after ROLLBACK
    // they are dropped.
    void after_commit();
    void discard_pending();
    ExecResult run(std::string_view sql, const Params& params);
    // The server's statements: the rows, and what a write changed (no update hook there).
    ExecResult run_on_server(std::string_view sql, const Params& params, std::vector<Row>* rows);
    void run_script_on_server(std::string_view sql);
    void note_written_table(const std::string& table);
    void begin_transaction(bool read_committed);
    // Throws ForeignDatabaseError for a file with tables but without this program's own.
    void refuse_foreign_file();
    sqlite3* require_open();
    [[noreturn]] void fail(int code);

    sqlite3* conn_ = nullptr;
    std::unique_ptr<PgConnection> pg_;
    QString path_;
    int depth_ = 0;
    Pending pending_;
    DataChanges changes_;
    std::vector<std::unique_ptr<CommitFollower>> followers_;
    SearchMirror* mirror_ = nullptr;  // owned by a follower
};

// BEGIN at the outer level, SAVEPOINT inside; commit() ends it, destruction without
// commit() rolls it back.
class Transaction {
public:
    // On the server: every statement of a READ_COMMITTED transaction reads what others have
    // committed up to its start (the schema routine, that waits for a lock first).
    enum Isolation { SERIALIZABLE, READ_COMMITTED };
    explicit Transaction(DB& db, Isolation isolation = SERIALIZABLE);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    DB& db_;
    int level_;
    bool done_ = false;
};
