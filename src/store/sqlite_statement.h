#pragma once
// The SQLite side of a connection: a prepared statement that binds the program's values and
// reads its columns back as the same QVariant types everywhere.
#include <sqlite3.h>

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <string_view>

// No connection of the program can rewrite the schema by hand or run functions named in a
// file's schema that SQLite does not mark harmless (a restored copy may come from anywhere).
void harden_sqlite(sqlite3* db);
// SQLite's text of the last failure of the connection, or of the code when there is none.
QString sqlite_text(sqlite3* db, int code);

// A prepared statement that is finalized on every path, so nothing stays mid-step.
class SqliteStatement {
public:
    // One statement; a second statement in the text is an error, not silently skipped.
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement() { sqlite3_finalize(stmt_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(const QVariantList& params);
    // true: a row is ready.
    bool step();
    std::shared_ptr<const QStringList> columns();
    QVariantList values();

private:
    // What follows the first statement may be blanks and comments only.
    void refuse_second_statement(const char* tail, const char* end);
    void bind_one(int idx, const QVariant& v);

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};
