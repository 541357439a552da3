/*
 * Holds one constant table of SQL fragments per engine and hands out references to them through
 * dialect_of. Only the day expression is built at call time, because it wraps a column chosen by
 * the caller.
 */
#include "store/dialect.h"

#include "store/sql_day.h"

namespace {

// The initializers are positional and nearly all plain strings, so a swapped pair would still
// compile; keep both tables in the field order of Dialect.
const Dialect SQLITE{
    Engine::Sqlite,
    "BEGIN IMMEDIATE",
    "ticket_no GLOB 'ZT-[0-9]*'",
    "INDEXED BY repairs_ticket_number ",
    "ticket_no GLOB '*[^ -~]*'",
    "SELECT name FROM pragma_table_info(?)",
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
    "LIKE",
};

const Dialect POSTGRES{
    Engine::Postgres,
    "BEGIN ISOLATION LEVEL SERIALIZABLE",
    "ticket_no ~ '^ZT-[0-9]'",
    "",
    "ticket_no ~ '[^ -~]'",
    "SELECT column_name AS name FROM information_schema.columns "
    "WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position",
    "SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = ?",
    "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema()",
    "ILIKE",
};

}  // namespace

// The column is pasted in as SQL text, not bound as a value. On the server a text without a
// leading date yields NULL, since the CASE has no ELSE.
QString Dialect::day_of(const QString& column) const {
    if (engine == Engine::Sqlite) return QStringLiteral(SQL_DAY_OF("%1")).arg(column);
    // The stored texts begin with the day ("2026-03-01 10:00:00"); anything else has none.
    return QStringLiteral("(CASE WHEN %1 ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}' THEN substr(%1, 1, 10) END)").arg(column);
}

const Dialect& dialect_of(Engine engine) { return engine == Engine::Sqlite ? SQLITE : POSTGRES; }
