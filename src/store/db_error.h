#pragma once
#include <QString>
#include <stdexcept>

// A failure reported by the database engine. The common failures of a file (full disk, read-only,
// locked, damaged, I/O) and of a server are told in a Russian sentence followed by the engine's
// own text. A server's failure carries the SQLite result code of the same kind, so that callers
// test one code either way.
class DbError : public std::runtime_error {
public:
    DbError(int code, const QString& sqlite_text);
    // A failure of the server: its SQLSTATE, its text and, for a unique violation, the columns
    // as SQLite names them ("repairs.ticket_no").
    static DbError from_server(const QString& sqlstate, const QString& server_text, const QString& unique_columns);
    int code() const { return code_; }  // extended result code
    // What the user is shown.
    QString message() const { return message_; }
    // SQLite's own text, unchanged.
    QString sqlite_text() const { return sqlite_text_; }
    // The Russian sentence for a primary result code, or empty.
    static QString explanation(int code);
    bool is_constraint() const;
    // True only for "UNIQUE constraint failed: <columns>" with exactly these columns,
    // e.g. "device_types.name" or "repairs.ticket_no".
    bool is_unique_violation(const QString& columns) const;
    // The server's SQLSTATE; empty for SQLite.
    QString sqlstate() const { return sqlstate_; }
    // Another workstation's transaction got in the way (a serialization failure or a deadlock):
    // the whole transaction may be run again.
    bool is_retryable() const;

private:
    int code_;
    QString sqlite_text_;
    QString message_;
    QString sqlstate_;
    QString unique_columns_;
};

// A file that holds tables of some other program; it is left untouched.
class ForeignDatabaseError : public DbError {
public:
    explicit ForeignDatabaseError(const QString& path);
};
