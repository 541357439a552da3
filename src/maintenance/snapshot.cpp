// Whole-database copies and the validation of a copy chosen for a restore.
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <exception>
#include <optional>

#include "maintenance/data_import.h"
#include "store/db.h"

namespace data_import {
namespace {

QString sqlite_text(sqlite3* db, int code) {
    if (db) return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(code));
}

// Every page of the work is copied in steps of this many pages, so progress can be shown.
constexpr int STEP_PAGES = 256;
// SQLite calls the progress handler after about this many virtual machine instructions.
constexpr int HANDLER_INSTRUCTIONS = 200000;

// A connection to a file other than the live database. Defensive, with the schema of the
// file not trusted: a copy from elsewhere can run none of its own SQL through us.
class Connection {
public:
    Connection(const QString& path, int flags) {
        const QByteArray p = path.toUtf8();
        const int rc = sqlite3_open_v2(p.constData(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = sqlite_text(db_, rc);
            sqlite3_close(db_);
            throw DbError(rc, msg);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, DB::BUSY_TIMEOUT_MS);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    }
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* get() const { return db_; }

    // Lets long statements call back now and then. What the callback throws cannot pass through
    // SQLite: it interrupts the statement and is thrown again when the statement has ended.
    void watch(const Progress* progress) {
        if (!progress || !*progress) return;
        progress_ = progress;
        sqlite3_progress_handler(
            db_, HANDLER_INSTRUCTIONS,
            [](void* p) {
                auto* self = static_cast<Connection*>(p);
                try {
                    (*self->progress_)(0, 0);
                    return 0;
                } catch (...) {
                    self->stopped_ = std::current_exception();
                    return 1;
                }
            },
            this);
    }
    // Throws what stopped the last statement through the callback, if anything did.
    void rethrow_stop() const {
        if (stopped_) std::rethrow_exception(stopped_);
    }

    // Steps one statement to the end and returns the first column of every row as text.
    QStringList column(const char* sql, const QString& bound = {}) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
        if (rc != SQLITE_OK) throw DbError(sqlite3_extended_errcode(db_), sqlite_text(db_, rc));
        if (!bound.isNull()) {
            const QByteArray b = bound.toUtf8();
            sqlite3_bind_text(st, 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        QStringList out;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out.append(t ? QString::fromUtf8(t, sqlite3_column_bytes(st, 0)) : QString());
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            rethrow_stop();
            throw DbError(sqlite3_extended_errcode(db_), sqlite_text(db_, rc));
        }
        return out;
    }

private:
    sqlite3* db_ = nullptr;
    const Progress* progress_ = nullptr;
    std::exception_ptr stopped_;
};

// Ends an online backup on every path, the callback's exceptions included.
class BackupHandle {
public:
    explicit BackupHandle(sqlite3_backup* b) : b_(b) {}
    ~BackupHandle() { sqlite3_backup_finish(b_); }
    BackupHandle(const BackupHandle&) = delete;
    BackupHandle& operator=(const BackupHandle&) = delete;

private:
    sqlite3_backup* b_;
};

// A lock held by another connection is waited for as long as a save waits for one
// (DB::BUSY_TIMEOUT_MS, counted from the first step that met it), then the copy fails as busy.
void copy_database(sqlite3* dest, sqlite3* source, const Progress& progress) {
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", source, "main");
    if (!b) throw DbError(sqlite3_extended_errcode(dest), sqlite_text(dest, sqlite3_errcode(dest)));
    std::optional<BackupHandle> handle;
    handle.emplace(b);
    int rc = SQLITE_OK;
    qint64 waited = 0;  // by the busy handlers inside the steps and between them
    for (;;) {
        QElapsedTimer step;
        step.start();
        rc = sqlite3_backup_step(b, progress ? STEP_PAGES : -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            waited += step.elapsed();
            if (waited >= DB::BUSY_TIMEOUT_MS) break;
            sqlite3_sleep(20);
            waited += 20;
            continue;
        }
        waited = 0;
        if (rc != SQLITE_OK) break;
        if (progress) {
            const int total = sqlite3_backup_pagecount(b);
            progress(total - sqlite3_backup_remaining(b), total);
        }
    }
    handle.reset();
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw DbError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    if (rc != SQLITE_DONE) throw DbError(sqlite3_extended_errcode(dest), sqlite_text(dest, rc));
}

// True when the header marks the file for a write-ahead log (format versions 2).
bool wal_header(const QString& path) {
    QFile f(path);
    const QByteArray header = f.open(QIODevice::ReadOnly) ? f.read(20) : QByteArray();
    return header.size() == 20 && header.startsWith("SQLite format 3") && (header[18] == 2 || header[19] == 2);
}

// How a chosen copy is opened without SQLite ever writing beside it. A copy in write-ahead-log
// mode would get "-wal" and "-shm" files next to it even when opened read-only; without a log
// beside it there is nothing more to read than the file, so it is opened as immutable.
QString chosen_name(const QString& path, int& flags) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    flags = SQLITE_OPEN_READONLY;
    if (!wal_header(absolute) || QFileInfo::exists(absolute + QStringLiteral("-wal")) ||
        QFileInfo::exists(absolute + QStringLiteral("-shm")))
        return absolute;
    flags |= SQLITE_OPEN_URI;
    return QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1");
}

struct Requirement {
    const char* table;
    std::initializer_list<const char*> columns;
};

const Requirement REQUIRED[] = {
    {"users", {"id", "role", "active", "username", "password_hash", "password_salt"}},
    {"customers", {"id", "phone", "full_name"}},
    {"repairs", {"id", "status", "ticket_no", "final_cost", "customer_id", "assigned_master_id"}},
    {"settings", {"key", "value"}},
};

const QString FOREIGN = QStringLiteral("Это не совместимая резервная копия Zentaro CRM: ");

}  // namespace

void snapshot(sqlite3* source, const QString& path, const Progress& progress) {
    Connection dest(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    copy_database(dest.get(), source, progress);
    // The copy takes the source's header, a write-ahead-log mark with it: every copy the program
    // writes is a rollback-journal file, which needs nothing beside it.
    dest.column("PRAGMA journal_mode = DELETE");
}

void copy_into(const QString& path, sqlite3* target, const Progress& progress) {
    Connection src(path, SQLITE_OPEN_READONLY);
    copy_database(target, src.get(), progress);
}

bool quick_check_ok(const QString& path, const std::atomic<bool>* cancel) {
    try {
        Connection c(path, SQLITE_OPEN_READONLY);
        if (cancel)
            sqlite3_progress_handler(
                c.get(), HANDLER_INSTRUCTIONS,
                [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
                const_cast<std::atomic<bool>*>(cancel));
        const QStringList rows = c.column("PRAGMA quick_check");
        return rows == QStringList{QStringLiteral("ok")};
    } catch (const DbError&) {
        return false;
    }
}

bool quick_check_ok(const QString& path, const Progress& progress) {
    std::optional<Connection> c;
    try {
        c.emplace(path, SQLITE_OPEN_READONLY);
        c->watch(&progress);
        return c->column("PRAGMA quick_check") == QStringList{QStringLiteral("ok")};
    } catch (const DbError&) {
        return false;
    }
}

bool foreign_keys_ok(const QString& path) {
    Connection c(path, SQLITE_OPEN_READONLY);
    c.column("PRAGMA foreign_keys = ON");
    return c.column("PRAGMA foreign_key_check").isEmpty();
}

namespace {

// Every test of a chosen copy, in order; the first that fails ends the validation. `quick` checks
// the pages without comparing every index with its table (for a list of many copies).
void validate(Connection& src, bool quick = false) {
    const QString damaged = QStringLiteral("Файл базы повреждён.");
    try {
        if (src.column(quick ? "PRAGMA quick_check" : "PRAGMA integrity_check") != QStringList{QStringLiteral("ok")})
            throw TransferError(damaged);
    } catch (const DbError& e) {
        if ((e.code() & 0xff) == SQLITE_CORRUPT) throw TransferError(damaged);
        if (e.code() == SQLITE_READONLY_ROLLBACK)
            throw TransferError(QStringLiteral(
                "рядом с копией лежит журнал незавершённой записи (файл «-journal»). Снимите копию заново или "
                "откройте эту базу в программе, которая её писала."));
        throw;
    }

    for (const Requirement& req : REQUIRED) {
        const QString table = QString::fromLatin1(req.table);
        // A view or anything else under a required name is no table of ours.
        const QStringList kind = src.column(
            "SELECT type FROM sqlite_schema WHERE name = ? COLLATE NOCASE AND type IN ('table', 'view')", table);
        if (kind != QStringList{QStringLiteral("table")}) throw TransferError(FOREIGN + table);
        const QStringList present = src.column("SELECT lower(name) FROM pragma_table_info(?)", table);
        for (const char* col : req.columns)
            if (!present.contains(QString::fromLatin1(col))) throw TransferError(FOREIGN + table);
    }
    // Triggers and views would run SQL from the copy inside the live database.
    const QStringList code =
        src.column("SELECT name FROM sqlite_schema WHERE type IN ('trigger', 'view') ORDER BY rowid LIMIT 1");
    if (!code.isEmpty()) throw TransferError(FOREIGN + code.first());

    if (!src.column("PRAGMA foreign_key_check").isEmpty())
        throw TransferError(QStringLiteral("В базе нарушены связи между записями."));
    if (src.column("SELECT 1 FROM users WHERE role = 'admin' AND active = 1 LIMIT 1").isEmpty())
        throw TransferError(QStringLiteral("В копии нет активного администратора."));
}

// The online backup copies the header's file format numbers as they are: a write version
// above 2 would make the live database one that SQLite only reads, so that neither the schema
// routine after the restore nor putting the old database back could write again.
void refuse_read_only_format(const QString& path) {
    QFile f(path);
    const QByteArray header = f.open(QIODevice::ReadOnly) ? f.read(20) : QByteArray();
    if (header.size() == 20 && uchar(header[18]) > 2)
        throw TransferError(QStringLiteral("Копия помечена как доступная только для чтения (версия записи %1 в "
                                           "заголовке файла), восстановить её нельзя.")
                                .arg(uchar(header[18])));
}

}  // namespace

QString copy_problem(const QString& path) {
    try {
        int flags = 0;
        const QString name = chosen_name(path, flags);
        Connection src(name, flags);
        validate(src, true);
        refuse_read_only_format(path);
        return {};
    } catch (const TransferError& e) {
        return e.text();
    } catch (const DbError& e) {
        return e.sqlite_text();
    }
}

void prepare_database(const QString& path, const QString& staged_path, const Progress& progress) {
    try {
        // Read-only: the chosen file is never written, and a hot journal beside it is refused
        // rather than rolled back into it.
        int flags = 0;
        const QString name = chosen_name(path, flags);
        Connection src(name, flags);
        src.watch(&progress);
        validate(src);
        refuse_read_only_format(path);
        snapshot(src.get(), staged_path, progress);
    } catch (const DbError& e) {
        // SQLite's own words: the advice that goes with a failure of the live file (restore it
        // from a copy, check the data folder) does not fit a copy being chosen. A full disk and a
        // busy file are another matter: they are told in words first.
        const int primary = e.code() & 0xff;
        if (primary == SQLITE_FULL || primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw TransferError(e.message());
        throw TransferError(e.sqlite_text());
    }
}

}  // namespace data_import
