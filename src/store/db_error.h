#pragma once
#include <QString>
#include <stdexcept>

// A failure reported by SQLite. The common failures of a file (full disk, read-only, locked,
// damaged, I/O) are told in a Russian sentence followed by SQLite's own text.
class DbError : public std::runtime_error {
public:
    DbError(int code, const QString& sqlite_text);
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

private:
    int code_;
    QString sqlite_text_;
    QString message_;
};

// A file that holds tables of some other program; it is left untouched.
class ForeignDatabaseError : public DbError {
public:
    explicit ForeignDatabaseError(const QString& path);
};
