#pragma once
// The places where the SQL of the two engines differs, each holding both forms. Everything else
// is written once, in SQLite's words, with `?` for values; the server connection translates the
// rest once per statement text (pg_connection.h: `?` → `$n`, "INSERT OR IGNORE" → "ON CONFLICT
// DO NOTHING", the new id through "RETURNING id").
#include <QString>

enum class Engine { Sqlite, Postgres };

struct Dialect {
    Engine engine;
    // The outer BEGIN: SQLite takes the write lock at once; the server runs every action
    // serializable, so the program's checks hold whatever the other workstations do.
    const char* begin;
    // A ticket of "ZT-" and a digit: the proposal reads only these.
    const char* ticket_number;
    // Before the FROM's WHERE of the proposal's reads: the index that holds them by length.
    const char* ticket_number_index;
    // A ticket holding a character outside printable ASCII (compared with full case folding).
    const char* ticket_not_ascii;
    // The names of the columns of the table given as the only value, as column `name`.
    const char* columns_of_table;
    // One row when the table given as the only value exists.
    const char* table_exists;
    // The number of tables of the database that are not the engine's own.
    const char* count_tables;
    // Text matching without regard to ASCII letter case.
    const char* like;
    // The calendar day of a stored date text, as SQL over the column (see sql_day.h).
    QString day_of(const QString& column) const;
};

const Dialect& dialect_of(Engine engine);
