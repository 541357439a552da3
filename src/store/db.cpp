#include "store/db.h"

#include <sqlite3.h>

#include <QFile>
#include <cstring>

#include "store/permissions.h"
#include "store/pg_connection.h"
#include "store/sqlite_statement.h"

DB::DB(const QString& path, const InstallSettings& settings, const Clock& clock) : path_(path) {
    discard_pending();
    const QByteArray p = path.toUtf8();
    const int rc = sqlite3_open_v2(p.constData(), &conn_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = sqlite_text(conn_, rc);
        sqlite3_close(conn_);
        conn_ = nullptr;
        throw DbError(rc, msg);
    }
    sqlite3_extended_result_codes(conn_, 1);
    harden_sqlite(conn_);
    // Another reader (a backup tool, an antivirus scan) holds the file for a moment: wait.
    sqlite3_busy_timeout(conn_, BUSY_TIMEOUT_MS);
    sqlite3_update_hook(conn_, &DB::on_update, this);
    try {
        refuse_foreign_file();
        exec("PRAGMA foreign_keys=ON");
        // A rollback journal, always: a file a copy once left in write-ahead-log mode goes back
        // to it, so that nothing but the file itself holds its data.
        scalar("PRAGMA journal_mode=DELETE");
        // The rollback journal stays; EXTRA also syncs the folder after the journal is deleted,
        // so a power cut cannot undo a save the user was told was saved.
        exec("PRAGMA synchronous=EXTRA");
        // No memory-mapped reads: the search scans its copy in memory (search_index.h), and a
        // mapped file would keep every page ever read in the process's resident memory.
        init_schema(settings, clock);
    } catch (...) {
        close();
        throw;
    }
}

DB::~DB() { close(); }

void DB::refuse_foreign_file() {
    // Only reads: a refused file stays exactly as it was.
    const Dialect& d = dialect();
    if (scalar(d.count_tables).toLongLong() == 0) return;  // a new or empty database is set up as ours
    const auto has_column = [&](const char* table, const char* column) {
        for (const Row& r : all(d.columns_of_table, {QString::fromLatin1(table)}))
            if (r.text(u"name") == QLatin1String(column)) return true;
        return false;
    };
    const bool ours = has_column("users", "username") && has_column("repairs", "ticket_no") &&
                      one(d.table_exists, {QStringLiteral("settings")}).has_value();
    if (!ours) throw ForeignDatabaseError(path_);
}

void DB::close() {
    for (const auto& f : followers_) f->forget();
    pg_.reset();
    if (conn_) {
        sqlite3_close_v2(conn_);
        conn_ = nullptr;
    }
}

sqlite3* DB::require_open() {
    if (!conn_) throw DbError(SQLITE_MISUSE, QStringLiteral("Cannot operate on a closed database."));
    return conn_;
}

void DB::begin_transaction(bool read_committed) {
    // SQLite: IMMEDIATE, the write lock is taken, or waited for, at the start. A deferred
    // transaction that has read would fail at once at its first write while another connection
    // writes, since waiting there could deadlock. The server: serializable (dialect.h).
    if (pg_)
        exec_script(read_committed ? "BEGIN ISOLATION LEVEL READ COMMITTED" : dialect().begin);
    else
        exec(dialect().begin);
}

void DB::fail(int code) { throw DbError(sqlite3_extended_errcode(conn_), sqlite_text(conn_, code)); }

std::optional<Row> DB::one(std::string_view sql, const Params& params) {
    if (pg_) {
        std::vector<Row> rows;
        run_on_server(sql, params, &rows);
        if (rows.empty()) return std::nullopt;
        return rows.front();
    }
    SqliteStatement st(require_open(), sql);
    st.bind(params);
    if (!st.step()) return std::nullopt;
    return Row(st.columns(), st.values());
}

std::vector<Row> DB::all(std::string_view sql, const Params& params) {
    std::vector<Row> rows;
    if (pg_) {
        run_on_server(sql, params, &rows);
        return rows;
    }
    SqliteStatement st(require_open(), sql);
    st.bind(params);
    std::shared_ptr<const QStringList> cols;
    while (st.step()) {
        if (!cols) cols = st.columns();
        rows.emplace_back(cols, st.values());
    }
    return rows;
}

namespace {

// A statement that writes rows (INSERT, UPDATE, DELETE, REPLACE, WITH …): outside a transaction
// it gets one of its own, so that the search index follows it in the same commit. Everything
// else (PRAGMA, BEGIN, …) runs as it is.
bool writes_rows(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\n' || sql[i] == '\t' || sql[i] == '\r')) ++i;
    auto starts = [&](std::string_view word) {
        if (sql.size() - i < word.size()) return false;
        for (size_t k = 0; k < word.size(); ++k)
            if ((sql[i + k] & ~0x20) != word[k]) return false;
        return true;
    };
    return starts("INSERT") || starts("UPDATE") || starts("DELETE") || starts("REPLACE") || starts("WITH");
}

struct TableTopic {
    const char* table;
    unsigned topics;
};

const TableTopic TABLE_TOPICS[] = {
    {"repairs", unsigned(Topic::Orders)},
    {"repair_items", unsigned(Topic::Orders)},
    {"status_history", unsigned(Topic::Orders)},
    {"repair_media", unsigned(Topic::Orders)},
    {"customers", unsigned(Topic::Customers) | unsigned(Topic::Orders)},  // the list shows names
    {"inventory", unsigned(Topic::Stock)},
    {"inventory_moves", unsigned(Topic::Stock)},
    {"cash", unsigned(Topic::Cash)},
    {"master_payouts", unsigned(Topic::Cash)},
    {"users", unsigned(Topic::People)},
    {"user_permissions", unsigned(Topic::People)},
    {"user_permission_settings", unsigned(Topic::People)},
    {"device_types", unsigned(Topic::Catalogs)},
    {"device_models", unsigned(Topic::Catalogs)},
    {"issue_templates", unsigned(Topic::Catalogs)},
    {"services", unsigned(Topic::Services)},
    {"settings", unsigned(Topic::Settings)},
};

// More rows than this in one transaction (an import, the demo generator) are indexed in one
// pass instead of row by row.
constexpr size_t ROW_BY_ROW_LIMIT = 20000;

}  // namespace

void DB::on_update(void* self, int, const char* database, const char* table, long long rowid) {
    if (std::strcmp(database, "main") != 0) return;
    Pending& p = static_cast<DB*>(self)->pending_;
    for (const TableTopic& t : TABLE_TOPICS) {
        if (std::strcmp(table, t.table) != 0) continue;
        p.topics |= t.topics;
        break;
    }
    for (Watch& w : p.watches) {
        if (w.all || w.table != table) continue;
        w.ids.insert(rowid);
        if (w.ids.size() > ROW_BY_ROW_LIMIT) {
            w.all = true;
            w.ids.clear();
        }
    }
}

void DB::note_written_table(const std::string& table) {
    // The server names no rows: every row of the table may have changed.
    for (const TableTopic& t : TABLE_TOPICS)
        if (table == t.table) pending_.topics |= t.topics;
    for (Watch& w : pending_.watches)
        if (w.table == table) {
            w.all = true;
            w.ids.clear();
        }
}

void DB::discard_pending() {
    pending_ = Pending();
    // The first watch gives the change set its orders.
    pending_.watches.push_back(Watch{"repairs", {}, false});
    for (const auto& f : followers_)
        for (const std::string& table : f->watched_tables()) pending_.watches.push_back(Watch{table, {}, false});
}

void DB::add_follower(std::unique_ptr<CommitFollower> follower) {
    if (depth_ > 0) throw DbError(SQLITE_MISUSE, QStringLiteral("Cannot add a follower inside a transaction."));
    followers_.push_back(std::move(follower));
    discard_pending();
}

SearchMirror& DB::search_mirror() {
    if (!mirror_) throw DbError(SQLITE_MISUSE, QStringLiteral("The search index is not attached."));
    return *mirror_;
}

std::vector<WrittenRows> DB::written(size_t first, size_t n) const {
    std::vector<WrittenRows> out;
    out.reserve(n);
    for (size_t i = first; i < first + n; ++i) {
        const Watch& w = pending_.watches[i];
        out.push_back(WrittenRows{{w.ids.begin(), w.ids.end()}, w.all});
    }
    return out;
}

void DB::before_commit() {
    size_t first = 1;
    for (const auto& f : followers_) {
        const size_t n = f->watched_tables().size();
        f->before_commit(*this, written(first, n));
        first += n;
    }
}

void DB::after_commit() {
    size_t first = 1;
    for (const auto& f : followers_) {
        const size_t n = f->watched_tables().size();
        f->after_commit(*this, written(first, n));
        first += n;
    }
    const Watch& orders = pending_.watches.front();
    ChangeSet c;
    c.topics = pending_.topics;
    if (!orders.all) c.orders.assign(orders.ids.begin(), orders.ids.end());
    discard_pending();
    changes_.announce(c);
}

ExecResult DB::exec(std::string_view sql, const Params& params) {
    if (depth_ == 0 && writes_rows(sql)) {
        Transaction tx(*this);
        const ExecResult r = run(sql, params);
        tx.commit();
        return r;
    }
    return run(sql, params);
}

ExecResult DB::run(std::string_view sql, const Params& params) {
    if (pg_) return run_on_server(sql, params, nullptr);
    SqliteStatement st(require_open(), sql);
    st.bind(params);
    while (st.step()) {
    }
    return ExecResult{sqlite3_last_insert_rowid(conn_), sqlite3_changes(conn_)};
}

void DB::exec_script(std::string_view sql) {
    if (pg_) {
        run_script_on_server(sql);
        return;
    }
    const std::string s(sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(require_open(), s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : sqlite_text(conn_, rc);
        sqlite3_free(err);
        throw DbError(sqlite3_extended_errcode(conn_), msg);
    }
    // A script run outside a transaction commits its writes at once: the index follows them
    // right after, in a transaction of its own.
    if (depth_ == 0 && sqlite3_get_autocommit(conn_) && (pending_.topics != 0)) {
        Transaction tx(*this);
        tx.commit();
    }
}

QVariant DB::scalar(std::string_view sql, const Params& params) {
    auto row = one(sql, params);
    if (!row || row->size() == 0) return QVariant();
    return row->at(0);
}

std::set<QString> DB::role_permissions(const QString& role) const { return ::role_permissions(role); }

bool DB::has_permission(const UserRecord& user, std::string_view permission) {
    return ::has_permission(*this, user, QString::fromUtf8(permission.data(), qsizetype(permission.size())));
}

namespace {
void run_backup(sqlite3* dest, sqlite3* src) {
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", src, "main");
    if (!b) throw DbError(sqlite3_extended_errcode(dest), sqlite_text(dest, sqlite3_errcode(dest)));
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) throw DbError(sqlite3_extended_errcode(dest), sqlite_text(dest, rc));
}

struct OtherFile {
    sqlite3* db = nullptr;
    OtherFile(const QString& path, int flags) {
        const QByteArray p = path.toUtf8();
        const int rc = sqlite3_open_v2(p.constData(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = sqlite_text(db, rc);
            sqlite3_close(db);
            db = nullptr;
            throw DbError(rc, msg);
        }
        harden_sqlite(db);
        sqlite3_busy_timeout(db, DB::BUSY_TIMEOUT_MS);
    }
    ~OtherFile() { sqlite3_close(db); }
};
}  // namespace

void DB::backup_to(const QString& path) {
    if (pg_) throw DbError(SQLITE_MISUSE, QStringLiteral("A server's database is not copied into a file here."));
    OtherFile dest(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    run_backup(dest.db, require_open());
}

void DB::restore_from(const QString& path) {
    if (depth_ > 0) throw DbError(SQLITE_MISUSE, QStringLiteral("Cannot restore inside a transaction."));
    if (pg_) throw DbError(SQLITE_MISUSE, QStringLiteral("A server's database is not restored from a file here."));
    OtherFile src(path, SQLITE_OPEN_READONLY);
    discard_pending();
    for (const auto& f : followers_) f->forget();
    run_backup(require_open(), src.db);
    // The copy brings its own derived tables (the search index), perhaps from an older version
    // or none at all: the schema routine that follows a restore (init_schema) makes them agree
    // again.
}

Transaction::Transaction(DB& db, Isolation isolation) : db_(db), level_(db.depth_) {
    if (level_ == 0)
        db_.begin_transaction(isolation == READ_COMMITTED);
    else
        db_.exec_script("SAVEPOINT zt_" + std::to_string(level_));
    ++db_.depth_;
}

Transaction::~Transaction() {
    if (done_) return;
    --db_.depth_;
    if (level_ == 0) db_.discard_pending();
    if (!db_.is_open()) return;
    try {
        if (level_ == 0) {
            db_.exec_script("ROLLBACK");
        } else {
            const std::string name = "zt_" + std::to_string(level_);
            db_.exec_script("ROLLBACK TO " + name + "; RELEASE " + name);
        }
    } catch (...) {
        // A failed rollback leaves SQLite's own rollback of the transaction; nothing to add here.
    }
}

void Transaction::commit() {
    if (done_) return;
    if (level_ == 0) {
        db_.before_commit();
        db_.exec_script("COMMIT");
        done_ = true;
        --db_.depth_;
        db_.after_commit();
        return;
    }
    db_.exec_script("RELEASE zt_" + std::to_string(level_));
    done_ = true;
    --db_.depth_;
}
