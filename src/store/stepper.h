#pragma once
// A statement stepped straight into the caller's buffers, for the reads that go through many
// rows: DB::all builds a QVariant and a QString for every cell. The texts it hands out stay
// valid until the next step.
#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <string_view>

#include "store/db.h"

class Stepper {
public:
    Stepper(DB& db, const char* sql) : conn_(db.conn()) {
        if (!conn_) throw DbError(SQLITE_MISUSE, QStringLiteral("Cannot operate on a closed database."));
        if (sqlite3_prepare_v2(conn_, sql, -1, &st_, nullptr) != SQLITE_OK) fail();
    }
    ~Stepper() { sqlite3_finalize(st_); }
    Stepper(const Stepper&) = delete;
    Stepper& operator=(const Stepper&) = delete;

    void bind_integer(int index, qint64 v) {
        if (sqlite3_bind_int64(st_, index, v) != SQLITE_OK) fail();
    }
    void reset() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    void bind_text(int index, const QByteArray& utf8) {
        if (sqlite3_bind_text64(st_, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                SQLITE_UTF8) != SQLITE_OK)
            fail();
    }
    bool step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail();
        return false;
    }
    std::string_view text(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        if (!p) return {};
        return std::string_view(p, size_t(sqlite3_column_bytes(st_, i)));
    }
    bool is_null(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
    bool is_integer(int i) const { return sqlite3_column_type(st_, i) == SQLITE_INTEGER; }
    qint64 integer(int i) const { return sqlite3_column_int64(st_, i); }
    double real(int i) const { return sqlite3_column_double(st_, i); }
    // A condition's value: NULL counts as false, as in WHERE.
    bool truth(int i) const { return sqlite3_column_int(st_, i) != 0; }

private:
    [[noreturn]] void fail() const {
        throw DbError(sqlite3_extended_errcode(conn_), QString::fromUtf8(sqlite3_errmsg(conn_)));
    }
    sqlite3* conn_;
    sqlite3_stmt* st_ = nullptr;
};
