#pragma once
// Whole-database copies, the validation of a copy before a restore, and the reading and
// writing of the order CSV. Nothing here shows anything: every failure is thrown with the
// text the user is to read, and callers report it.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

struct sqlite3;
class DB;

// Long work calls this now and then so that its caller can show progress. `done` and `total`
// are in the work's own units; a `total` of 0 means unknown. The callback may throw to stop the
// work (TransferCancelled): every piece of work that takes one undoes what it wrote on the way out.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Long work stopped by the user; whatever it had written is gone.
class TransferCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// A refusal or failure whose text is shown to the user as it is.
class TransferError : public std::runtime_error {
public:
    explicit TransferError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString text() const { return text_; }

private:
    QString text_;
};

namespace data_import {

// ---- Database copies ----

// Copies the whole database of `source` into the file at `path` with SQLite's online backup,
// replacing whatever the file held. Throws DbError with SQLite's text.
void snapshot(sqlite3* source, const QString& path, const Progress& progress = {});
// The other way round: copies the whole database in the file at `path` into the connection
// `target`, replacing what it held, in steps of pages told to `progress`.
void copy_into(const QString& path, sqlite3* target, const Progress& progress = {});
// Runs PRAGMA quick_check on the file, opened read-only; true when it answers exactly "ok".
// A file that cannot be read as a database is not ok either, nor a check stopped by `cancel`.
bool quick_check_ok(const QString& path, const std::atomic<bool>* cancel = nullptr);
// The same check telling `progress` of it now and then; what the callback throws stops the check
// and is passed on.
bool quick_check_ok(const QString& path, const Progress& progress);
// Opens the file with foreign keys enforced and runs PRAGMA foreign_key_check: true when no
// row breaks a reference.
bool foreign_keys_ok(const QString& path);
// Validates the database at `path` without ever writing to it, and snapshots it to
// `staged_path` when it passes. Throws TransferError with the reason of a refusal, DbError
// for other SQLite failures.
void prepare_database(const QString& path, const QString& staged_path, const Progress& progress = {});
// The same validation without staging, with the quicker page check: the reason the copy would
// be refused, or empty.
QString copy_problem(const QString& path);

// ---- The order CSV ----

// The ten headings of the file, in order.
extern const QStringList HEADERS;
inline const QString HEADER_ERROR =
    QStringLiteral("Выберите CSV, созданный экспортом заказов Zentaro (UTF-8, разделитель ;).");

// One accepted record, every field trimmed.
struct ImportRow {
    QString ticket_no, received_at, full_name, phone, device_type, brand, model, issue, status;
    double final_cost = 0;
};

struct ReadResult {
    std::vector<ImportRow> rows;
    QStringList errors;  // "Строка N: reason", in file order
};

// Reads and checks the whole file. Throws TransferError when the file cannot be read, is not
// UTF-8, is not well-formed CSV or its header is not HEADERS.
ReadResult read_orders(const QString& path, const QStringList& statuses, const Progress& progress = {});

struct ImportCounts {
    int added = 0;
    int skipped = 0;
};

// Writes the records in one transaction: a ticket number already stored (in any letter case) is
// skipped, customers are found by name and phone or created. Any failure rolls every row back
// and is thrown.
ImportCounts import_orders(DB& db, const std::vector<ImportRow>& rows, qint64 user_id, const QString& now,
                           const Progress& progress = {});

// CSV fields and records as the export writes them: ";" between fields, a field quoted only
// when it holds ";", a quote, CR or LF, records ending with CR LF.
void append_csv_field(QByteArray& out, const char* utf8, qsizetype size);
void append_csv_record(QByteArray& out, const QStringList& fields);
// A text field of an order as the export writes it: control characters other than tab, CR and
// LF left out, and an apostrophe put in front of a field that a spreadsheet would run as a
// formula (one starting with "=", "+", "-", "@", a tab or CR, after any apostrophes of its own).
void append_csv_text(QByteArray& out, const char* utf8, qsizetype size);
// The import's reading of such a field: one leading apostrophe taken off where the export put
// one, so that a round trip changes no text.
QString from_csv_text(const QString& field);

// Splits UTF-8 CSV text into records of fields (";" between fields, "\"" quotes; an empty
// line is no record). Throws TransferError on an unterminated quote.
std::vector<QStringList> parse_csv(const QString& text);

}  // namespace data_import
