/*
 * Writes the repairs table, joined with its customers, as semicolon-separated CSV. Rows pass from
 * a prepared query through append_order into a memory buffer, which is flushed into a QSaveFile
 * whenever it grows large. The table is read in runs, each starting below the last id of the run
 * before, so no statement stays open for the whole export. An exception at any step leaves the
 * QSaveFile uncommitted, and a file already at the target path stays as it was.
 */
#include "maintenance/order_csv.h"

#include <sqlite3.h>

#include <QSaveFile>
#include <algorithm>
#include <limits>

#include "common/formats.h"
#include "common/private_files.h"
#include "store/db.h"

namespace {

constexpr qsizetype FLUSH_BYTES = 1 << 20;

// A prepared query of the live connection, finalized on every path.
class Query {
public:
    Query(sqlite3* db, const char* sql) : db_(db) {
        // On failure sqlite3_prepare_v2 leaves st_ null, so nothing leaks although a throwing
        // constructor skips the destructor.
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail();
    }
    ~Query() { sqlite3_finalize(st_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    // False means SQLITE_DONE and nothing else. An error throws, so a read cut short cannot pass
    // for the end of the table.
    bool next() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail();
        return false;
    }
    sqlite3_stmt* get() { return st_; }

private:
    [[noreturn]] void fail() { throw DbError(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_))); }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

constexpr qint64 RUN_ROWS = 4096;

// One order's record: nine text fields and the amount.
void append_order(QByteArray& buf, sqlite3_stmt* st) {
    for (int i = 0; i < 9; ++i) {
        if (i > 0) buf.append(';');
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        // A NULL, such as the name and phone of an order without a customer row, becomes an empty
        // field; its separator is already written, so the columns stay aligned.
        if (t) data_import::append_csv_text(buf, t, sqlite3_column_bytes(st, i));
    }
    buf.append(';');
    // The type is asked before any text conversion, because SQLite leaves it undefined afterwards.
    // An amount stored as text is exported as that text, not forced to a number.
    switch (sqlite3_column_type(st, 9)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            buf.append(formats::shortest(sqlite3_column_double(st, 9)).toLatin1());
            break;
        default: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 9));
            data_import::append_csv_text(buf, t, sqlite3_column_bytes(st, 9));
        }
    }
    buf.append("\r\n");
}

}  // namespace

qint64 OrderCsv::export_to(const QString& path, const Progress& progress) {
    sqlite3* conn = db_.conn();
    if (!conn) throw DbError(SQLITE_MISUSE, QStringLiteral("Cannot operate on a closed database."));
    qint64 total = 0;
    if (progress) {
        Query count(conn, "SELECT COUNT(*) FROM repairs");
        if (count.next()) total = sqlite3_column_int64(count.get(), 0);
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TransferError(QStringLiteral("не удалось создать файл «%1»: %2").arg(path, file.errorString()));
    // The customers' names and phones: a file replaced here does not keep the old file's rights.
    if (!private_files::make_private(file))
        throw TransferError(QStringLiteral("не удалось создать файл «%1»: %2").arg(path, file.errorString()));
    QByteArray buf;
    buf.reserve(FLUSH_BYTES + 4096);
    auto flush = [&] {
        if (file.write(buf) != buf.size())
            throw TransferError(QStringLiteral("не удалось записать файл «%1»: %2").arg(path, file.errorString()));
        buf.clear();
    };
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
    buf.append("\xEF\xBB\xBF");
    data_import::append_csv_record(buf, data_import::HEADERS);

    // Read in runs of orders by id, each run a short read of its own: a save on another
    // connection waits at most for one run, not for the whole file.
    qint64 written = 0;
    qint64 below = std::numeric_limits<qint64>::max();
    for (bool more = true; more;) {
        Query q(conn,
                "SELECT r.ticket_no, r.received_at, c.full_name, c.phone, r.device_type, r.brand, r.model, r.issue, "
                "r.status, r.final_cost, r.id FROM repairs r LEFT JOIN customers c ON c.id = r.customer_id "
                "WHERE r.id < ?1 ORDER BY r.id DESC LIMIT ?2");
        sqlite3_bind_int64(q.get(), 1, below);
        sqlite3_bind_int64(q.get(), 2, RUN_ROWS);
        qint64 in_run = 0;
        while (q.next()) {
            append_order(buf, q.get());
            // Column 10 is the id, which append_order does not write. Ids descend, so the last row
            // leaves the lowest one as the bound for the next run.
            below = sqlite3_column_int64(q.get(), 10);
            ++in_run;
            ++written;
            if (buf.size() >= FLUSH_BYTES) flush();
        }
        // A short run is the last: 10000 orders come as 4096, 4096 and 1808. With exactly 8192 a
        // third, empty run ends the loop.
        more = in_run == RUN_ROWS;
        // Orders can be added after the count was taken, so the total is raised to keep it from
        // falling below the number written.
        if (progress) progress(written, std::max(total, written));
    }
    flush();
    if (!file.commit())
        throw TransferError(QStringLiteral("не удалось записать файл «%1»: %2").arg(path, file.errorString()));
    return written;
}
