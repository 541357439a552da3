/*
 * Runs one SQL statement on a connection it is given: the constructor prepares it, bind fills its
 * parameters, step moves to the next row, and columns and values read the result. bind comes
 * before the first step, and values is for use after step has returned true. A failing SQLite call
 * in these becomes a DbError with SQLite's extended code and message.
 */
#include "store/sqlite_statement.h"

#include "store/db_error.h"

// Defensive mode refuses SQL that could damage the file, such as direct writes to shadow tables.
// With the schema untrusted, its views and triggers cannot call SQL functions that are not marked
// innocuous.
void harden_sqlite(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

// The connection's message belongs to its latest failed call, so ask for it before making another.
QString sqlite_text(sqlite3* db, int code) {
    if (db) return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(code));
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    const char* tail = nullptr;
    // The length is passed because a string_view need not end in a zero byte. `tail` receives the
    // place where the first statement ended.
    const int rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK) throw DbError(sqlite3_extended_errcode(db), sqlite_text(db, rc));
    const char* end = sql.data() + sql.size();
    if (tail && tail < end) refuse_second_statement(tail, end);
}

void SqliteStatement::bind(const QVariantList& params) {
    const int expected = sqlite3_bind_parameter_count(stmt_);
    // SQLite would read a parameter left unbound as NULL, so a list that is too short is refused
    // instead of quietly matching nothing.
    if (expected != params.size())
        throw DbError(SQLITE_RANGE, QStringLiteral("Incorrect number of bindings supplied. The current statement "
                                                   "uses %1, and there are %2 supplied.")
                                        .arg(expected)
                                        .arg(params.size()));
    // SQLite numbers parameters from 1, the list from 0.
    for (int i = 0; i < params.size(); ++i) bind_one(i + 1, params[i]);
}

void SqliteStatement::bind_one(int idx, const QVariant& v) {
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
                // SQLite has no boolean type: true is stored as 1, false as 0.
                rc = sqlite3_bind_int64(stmt_, idx, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt_, idx, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes at once, as `b` is gone before the
                // statement runs. The text below needs the same.
                rc = sqlite3_bind_blob64(stmt_, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                break;
            }
            // Other types go in as the text QVariant makes of them, a QDate in ISO form for
            // example.
            default: {
                const QByteArray u = v.toString().toUtf8();
                rc = sqlite3_bind_text64(stmt_, idx, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            }
        }
    }
    if (rc != SQLITE_OK) throw DbError(sqlite3_extended_errcode(db_), sqlite_text(db_, rc));
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbError(sqlite3_extended_errcode(db_), sqlite_text(db_, rc));
}

std::shared_ptr<const QStringList> SqliteStatement::columns() {
    auto cols = std::make_shared<QStringList>();
    const int n = sqlite3_column_count(stmt_);
    cols->reserve(n);
    for (int i = 0; i < n; ++i) cols->append(QString::fromUtf8(sqlite3_column_name(stmt_, i)));
    return cols;
}

// The type follows each stored value, not the column's declaration, so one column may give a
// number in one row and a text in the next. Texts and blobs are copied and outlive the next step.
QVariantList SqliteStatement::values() {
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
                // The text is fetched before its length, since fetching may convert it and change
                // the byte count.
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

// Prepares the rest to see whether it holds a statement. "SELECT 1; -- note" passes, as a comment
// prepares to nothing; "SELECT 1; SELECT 2" is refused, and so is a rest that does not compile.
void SqliteStatement::refuse_second_statement(const char* tail, const char* end) {
    sqlite3_stmt* next = nullptr;
    const int rc = sqlite3_prepare_v2(db_, tail, int(end - tail), &next, nullptr);
    const bool another = rc != SQLITE_OK || next != nullptr;
    sqlite3_finalize(next);
    if (!another) return;
    // Called from the constructor, whose exception keeps the destructor from running, so the first
    // statement is released here.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw DbError(SQLITE_MISUSE, QStringLiteral("Only one statement is allowed here; found more: %1")
                                     .arg(QString::fromUtf8(tail, end - tail).trimmed()));
}
