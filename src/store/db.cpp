#include "store/db.h"

#include <sqlite3.h>

#include <QFile>
#include <cstring>

#include "store/permissions.h"
#include "store/search_index.h"
#include "store/tickets.h"

namespace {

// No connection of the program can rewrite the schema by hand or run functions named in a
// file's schema that SQLite does not mark harmless (a restored copy may come from anywhere).
void harden(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

QString sqlite_text(sqlite3* db, int code) {
    if (db) return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(code));
}

// A prepared statement that is finalized on every path, so nothing stays mid-step.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt_, &tail);
        if (rc != SQLITE_OK) throw DbError(sqlite3_extended_errcode(db), sqlite_text(db, rc));
        const char* end = sql.data() + sql.size();
        if (tail && tail < end) refuse_second_statement(tail, end);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const Params& params) {
        const int expected = sqlite3_bind_parameter_count(stmt_);
        if (expected != params.size())
            throw DbError(SQLITE_RANGE, QStringLiteral("Incorrect number of bindings supplied. The current statement "
                                                       "uses %1, and there are %2 supplied.")
                                            .arg(expected)
                                            .arg(params.size()));
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& v = params[i];
            const int idx = i + 1;
            int rc = SQLITE_OK;
            if (!v.isValid() || v.isNull()) {
                rc = sqlite3_bind_null(stmt_, idx);
            } else {
                switch (v.typeId()) {
                    case QMetaType::Bool:
                    case QMetaType::Int:
                    case QMetaType::UInt:
                    case QMetaType::LongLong:
                    case QMetaType::ULongLong:
                    case QMetaType::Long:
                    case QMetaType::ULong:
                        rc = sqlite3_bind_int64(stmt_, idx, v.toLongLong());
                        break;
                    case QMetaType::Double:
                    case QMetaType::Float:
                        rc = sqlite3_bind_double(stmt_, idx, v.toDouble());
                        break;
                    case QMetaType::QByteArray: {
                        const QByteArray b = v.toByteArray();
                        rc = sqlite3_bind_blob64(stmt_, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                        break;
                    }
                    default: {
                        const QByteArray u = v.toString().toUtf8();
                        rc = sqlite3_bind_text64(stmt_, idx, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                                                 SQLITE_UTF8);
                    }
                }
            }
            if (rc != SQLITE_OK) throw DbError(sqlite3_extended_errcode(db_), sqlite_text(db_, rc));
        }
    }

    // true: a row is ready.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw DbError(sqlite3_extended_errcode(db_), sqlite_text(db_, rc));
    }

    std::shared_ptr<const QStringList> columns() {
        auto cols = std::make_shared<QStringList>();
        const int n = sqlite3_column_count(stmt_);
        cols->reserve(n);
        for (int i = 0; i < n; ++i) cols->append(QString::fromUtf8(sqlite3_column_name(stmt_, i)));
        return cols;
    }

    QVariantList values() {
        const int n = sqlite3_column_count(stmt_);
        QVariantList out;
        out.reserve(n);
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(stmt_, i)) {
                case SQLITE_INTEGER:
                    out.append(QVariant(qint64(sqlite3_column_int64(stmt_, i))));
                    break;
                case SQLITE_FLOAT:
                    out.append(QVariant(sqlite3_column_double(stmt_, i)));
                    break;
                case SQLITE_TEXT: {
                    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
                    out.append(QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i))));
                    break;
                }
                case SQLITE_BLOB: {
                    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
                    out.append(QVariant(QByteArray(p, sqlite3_column_bytes(stmt_, i))));
                    break;
                }
                default:
                    out.append(QVariant());
            }
        }
        return out;
    }

private:
    // What follows the first statement may be blanks and comments only.
    void refuse_second_statement(const char* tail, const char* end) {
        sqlite3_stmt* next = nullptr;
        const int rc = sqlite3_prepare_v2(db_, tail, int(end - tail), &next, nullptr);
        const bool another = rc != SQLITE_OK || next != nullptr;
        sqlite3_finalize(next);
        if (!another) return;
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw DbError(SQLITE_MISUSE, QStringLiteral("Only one statement is allowed here; found more: %1")
                                         .arg(QString::fromUtf8(tail, end - tail).trimmed()));
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

namespace {
QString user_text(int code, const QString& sqlite_text) {
    const QString sentence = DbError::explanation(code);
    return sentence.isEmpty() ? sqlite_text : sentence + QLatin1Char('\n') + sqlite_text;
}
}  // namespace

DbError::DbError(int code, const QString& sqlite_text)
    : std::runtime_error(user_text(code, sqlite_text).toStdString()),
      code_(code),
      sqlite_text_(sqlite_text),
      message_(user_text(code, sqlite_text)) {}

QString DbError::explanation(int code) {
    switch (code & 0xff) {
        case SQLITE_FULL:
            return QStringLiteral("На диске нет места: изменения не сохранены. Освободите место и повторите.");
        case SQLITE_READONLY:
            return QStringLiteral(
                "База данных открыта только для чтения: изменения не сохранены. Проверьте права на папку данных и "
                "файл базы.");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral(
                "База данных занята другой программой (например, копированием): изменения не сохранены. Повторите "
                "позже.");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return QStringLiteral(
                "Файл базы данных повреждён. Восстановите его из резервной копии (раздел «Настройки»).");
        case SQLITE_IOERR:
            return QStringLiteral("Ошибка чтения или записи файла базы данных: изменения не сохранены.");
        case SQLITE_CANTOPEN:
            return QStringLiteral(
                "Не удалось открыть файл базы данных или его журнал. Проверьте права на папку данных.");
        default:
            return QString();
    }
}

bool DbError::is_constraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

bool DbError::is_unique_violation(const QString& columns) const {
    return is_constraint() && sqlite_text_ == QStringLiteral("UNIQUE constraint failed: ") + columns;
}

ForeignDatabaseError::ForeignDatabaseError(const QString& path)
    : DbError(SQLITE_ERROR, QStringLiteral("Файл не является базой данных Zentaro CRM: ") + path) {}

DB::DB(const QString& path, const InstallSettings& settings, const Clock& clock)
    : path_(path), mirror_(std::make_unique<SearchMirror>()) {
    const QByteArray p = path.toUtf8();
    const int rc = sqlite3_open_v2(p.constData(), &conn_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = sqlite_text(conn_, rc);
        sqlite3_close(conn_);
        conn_ = nullptr;
        throw DbError(rc, msg);
    }
    sqlite3_extended_result_codes(conn_, 1);
    harden(conn_);
    // Another reader (a backup tool, an antivirus scan) holds the file for a moment: wait.
    sqlite3_busy_timeout(conn_, BUSY_TIMEOUT_MS);
    SearchIndex::register_functions(conn_);
    sqlite3_update_hook(conn_, &DB::on_update, this);
    try {
        refuse_foreign_file();
        exec("PRAGMA foreign_keys=ON");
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
    const qint64 tables =
        scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
            .toLongLong();
    if (tables == 0) return;  // a new or empty file is set up as ours
    const bool ours =
        scalar("SELECT COUNT(*) FROM pragma_table_info('users') WHERE name = 'username'").toLongLong() > 0 &&
        scalar("SELECT COUNT(*) FROM pragma_table_info('repairs') WHERE name = 'ticket_no'").toLongLong() > 0 &&
        scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'").toLongLong() > 0;
    if (!ours) throw ForeignDatabaseError(path_);
}

void DB::close() {
    mirror_->invalidate();
    if (conn_) {
        sqlite3_close_v2(conn_);
        conn_ = nullptr;
    }
}

sqlite3* DB::require_open() {
    if (!conn_) throw DbError(SQLITE_MISUSE, QStringLiteral("Cannot operate on a closed database."));
    return conn_;
}

void DB::fail(int code) { throw DbError(sqlite3_extended_errcode(conn_), sqlite_text(conn_, code)); }

std::optional<Row> DB::one(std::string_view sql, const Params& params) {
    Statement st(require_open(), sql);
    st.bind(params);
    if (!st.step()) return std::nullopt;
    return Row(st.columns(), st.values());
}

std::vector<Row> DB::all(std::string_view sql, const Params& params) {
    Statement st(require_open(), sql);
    st.bind(params);
    std::vector<Row> rows;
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
        if (std::strcmp(table, "repairs") == 0 && !p.all_orders) {
            p.orders.insert(rowid);
            if (p.orders.size() > ROW_BY_ROW_LIMIT) {
                p.all_orders = true;
                p.orders.clear();
            }
        } else if (std::strcmp(table, "customers") == 0 && !p.all_customers) {
            p.customers.insert(rowid);
            if (p.customers.size() > ROW_BY_ROW_LIMIT) {
                p.all_customers = true;
                p.customers.clear();
            }
        }
        return;
    }
}

void DB::create_indexes() {
    // For the order list's filters, the sidebar figures, the lines and
    // history of one order and the proposed order number; none of them is needed for a result, all of them for speed.
    exec_script(R"SQL(
CREATE INDEX IF NOT EXISTS repairs_by_status ON repairs(status);
CREATE INDEX IF NOT EXISTS repairs_by_master ON repairs(assigned_master_id);
CREATE INDEX IF NOT EXISTS repairs_by_manager ON repairs(manager_id);
CREATE INDEX IF NOT EXISTS repairs_customer ON repairs(customer_id);
CREATE INDEX IF NOT EXISTS repairs_ticket_number ON repairs(length(ticket_no), ticket_no)
    WHERE ticket_no GLOB 'ZT-[0-9]*';
CREATE INDEX IF NOT EXISTS repair_items_repair ON repair_items(repair_id);
CREATE INDEX IF NOT EXISTS status_history_repair ON status_history(repair_id);
CREATE INDEX IF NOT EXISTS inventory_moves_repair ON inventory_moves(repair_id);
CREATE INDEX IF NOT EXISTS master_payouts_master ON master_payouts(master_id);
)SQL");
    // A file restored from an older version may lack the technician's column of the lines.
    if (one("SELECT 1 FROM pragma_table_info('repair_items') WHERE name = 'master_id'"))
        exec_script("CREATE INDEX IF NOT EXISTS repair_items_master ON repair_items(master_id, item_type)");
}

void DB::before_commit() {
    if (pending_.all_orders || pending_.all_customers) {
        SearchIndex::rebuild(*this);
    } else {
        SearchIndex::update_orders(*this, {pending_.orders.begin(), pending_.orders.end()});
        SearchIndex::update_customers(*this, {pending_.customers.begin(), pending_.customers.end()});
    }
}

void DB::after_commit() {
    if (pending_.all_orders || pending_.all_customers) {
        mirror_->invalidate();
    } else {
        try {
            mirror_->refresh(*this, {pending_.orders.begin(), pending_.orders.end()},
                             {pending_.customers.begin(), pending_.customers.end()});
        } catch (const DbError&) {
            // The write is committed; the copy is read afresh when next needed.
            mirror_->invalidate();
        }
    }
    ChangeSet c;
    c.topics = pending_.topics;
    if (!pending_.all_orders) c.orders.assign(pending_.orders.begin(), pending_.orders.end());
    pending_ = Pending();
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
    Statement st(require_open(), sql);
    st.bind(params);
    while (st.step()) {
    }
    return ExecResult{sqlite3_last_insert_rowid(conn_), sqlite3_changes(conn_)};
}

void DB::exec_script(std::string_view sql) {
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

QString DB::next_ticket() {
    // Only the tickets that can hold the largest number are read, longest first through the
    // index on (length, text): within one length the first ticket of digits alone without a
    // leading zero, in text order from the top, is the largest of its length, and no shorter
    // ticket can hold more digits than the best one found.
    QStringList tickets;
    qsizetype best_digits = 0;
    std::optional<Row> longest =
        one("SELECT length(ticket_no) AS n FROM repairs INDEXED BY repairs_ticket_number "
            "WHERE ticket_no GLOB 'ZT-[0-9]*' ORDER BY length(ticket_no) DESC LIMIT 1");
    qint64 length = longest && !longest->is_null(u"n") ? longest->integer(u"n") : 0;
    while (length > 3 && length - 3 >= best_digits) {
        for (const Row& r :
             all("SELECT ticket_no FROM repairs INDEXED BY repairs_ticket_number WHERE ticket_no GLOB 'ZT-[0-9]*' "
                 "AND length(ticket_no) = ? ORDER BY ticket_no DESC",
                 {length})) {
            const QString t = r.text(u"ticket_no");
            tickets.append(t);
            qsizetype end = 3;
            while (end < t.size() && t[end].isDigit() && t[end].unicode() < 128) ++end;
            qsizetype first = 3;
            while (first < end && t[first] == QLatin1Char('0')) ++first;
            best_digits = std::max(best_digits, end - first);
            if (end == t.size() && first == 3) break;  // digits alone, no leading zero
        }
        const std::optional<Row> shorter =
            one("SELECT length(ticket_no) AS n FROM repairs INDEXED BY repairs_ticket_number "
                "WHERE ticket_no GLOB 'ZT-[0-9]*' AND length(ticket_no) < ? ORDER BY length(ticket_no) DESC LIMIT 1",
                {length});
        length = shorter && !shorter->is_null(u"n") ? shorter->integer(u"n") : 0;
    }
    return next_ticket_after(tickets);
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
        harden(db);
        sqlite3_busy_timeout(db, DB::BUSY_TIMEOUT_MS);
    }
    ~OtherFile() { sqlite3_close(db); }
};
}  // namespace

void DB::backup_to(const QString& path) {
    OtherFile dest(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    run_backup(dest.db, require_open());
}

void DB::restore_from(const QString& path) {
    if (depth_ > 0) throw DbError(SQLITE_MISUSE, QStringLiteral("Cannot restore inside a transaction."));
    OtherFile src(path, SQLITE_OPEN_READONLY);
    discard_pending();
    mirror_->invalidate();
    run_backup(require_open(), src.db);
    // The copy brings its own search tables, perhaps from an older version or none at all: the
    // schema routine that follows a restore (init_schema) indexes it afresh when needed, and a
    // caller that wants the index rebuilt whatever the copy holds calls SearchIndex::rebuild.
}

Transaction::Transaction(DB& db) : db_(db), level_(db.depth_) {
    // IMMEDIATE: the write lock is taken, or waited for, at the start. A deferred transaction
    // that has read would fail at once at its first write while another connection writes,
    // since waiting there could deadlock.
    if (level_ == 0)
        db_.exec("BEGIN IMMEDIATE");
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
