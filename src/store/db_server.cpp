// The connection's server side: the same DB over a PostgreSQL server (pg_connection.h).
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "store/db.h"
#include "store/pg_connection.h"

DB::DB(const ServerAddress& server, const InstallSettings& settings, const Clock& clock) : path_(server.conninfo) {
    discard_pending();
    pg_ = std::make_unique<PgConnection>(server.conninfo);
    try {
        refuse_foreign_file();
        init_schema(settings, clock);
    } catch (...) {
        close();
        throw;
    }
}

ExecResult DB::run_on_server(std::string_view sql, const Params& params, std::vector<Row>* rows) {
    PgConnection::Result r = pg_->run(sql, params);
    const std::string table = PgConnection::written_table(sql);
    if (!table.empty() && r.changes > 0) note_written_table(table);
    if (rows) {
        rows->reserve(r.rows.size());
        for (QVariantList& values : r.rows) rows->emplace_back(r.columns, std::move(values));
    }
    return ExecResult{r.last_insert_id, r.changes};
}

void DB::run_script_on_server(std::string_view sql) { pg_->run_script(sql); }

void DB::in_transaction(const std::function<void()>& action) {
    const bool outermost = depth_ == 0;
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(*this);
            action();
            tx.commit();
            return;
        } catch (const DbError& e) {
            if (!outermost || !e.is_retryable() || attempt >= MAX_ATTEMPTS) throw;
        }
        // The other transaction is mostly done within milliseconds; the pauses differ between
        // workstations so that two of them do not meet again at once.
        const auto jitter = std::chrono::microseconds((reinterpret_cast<quintptr>(this) >> 4) % 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(10 << attempt) + jitter);
    }
}
