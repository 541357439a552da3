#pragma once
// The PostgreSQL side of a connection, on libpq: statements are written once with `?` for their
// values, as for SQLite; each statement text is translated and prepared once per connection and
// then run with its values bound, and the columns come back as the same QVariant types as from
// SQLite (integers as qint64, reals as double, texts as QString, NULL as an invalid QVariant).
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/row.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// The statement text as the server takes it: `?` becomes `$1`, `$2`, … (outside quotes and
// comments), "INSERT OR IGNORE" becomes "INSERT … ON CONFLICT DO NOTHING", and an INSERT into
// a table with an id returns it. `params` is set to the number of values.
std::string translate_for_server(std::string_view sql, int* params = nullptr);

class PgConnection {
public:
    // A libpq connection string ("host=/run/… dbname=shop user=…"). Throws DbError.
    explicit PgConnection(const QString& conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    struct Result {
        std::shared_ptr<const QStringList> columns;
        std::vector<QVariantList> rows;
        qint64 last_insert_id = 0;
        int changes = 0;
    };
    // One statement with its values.
    Result run(std::string_view sql, const QVariantList& params);
    // A fixed script of statements without values.
    void run_script(std::string_view sql);
    // The name of the table the statement writes (INSERT INTO / UPDATE / DELETE FROM), or empty.
    static std::string written_table(std::string_view sql);
    bool in_transaction() const;
    PGconn* raw() { return conn_; }

private:
    struct Prepared {
        std::string name;
        int params = 0;
    };
    const Prepared& prepare(std::string_view sql);
    [[noreturn]] void fail(PGresult* res);

    PGconn* conn_ = nullptr;
    std::unordered_map<std::string, Prepared> prepared_;
};
