/*
 * Runs statements written in SQLite's dialect on a PostgreSQL server through libpq. run() asks
 * prepare() for the statement, which on first use has translate_for_server() rewrite the text and
 * the server prepare it; the values are then bound and the result is turned into QVariants.
 * run_script() sends its text as it stands, past both the translation and the cache. A result that
 * reports an error goes to fail(), which frees it and throws a DbError, so callers of fail() must
 * not touch the result again.
 */
#include "store/pg_connection.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <charconv>
#include <cstring>
#include <map>
#include <set>

#include "store/db_error.h"

namespace {

// Type oids of the columns read as numbers (server/catalog/pg_type_d.h).
constexpr Oid BOOL_OID = 16, BYTEA_OID = 17, INT8_OID = 20, INT2_OID = 21, INT4_OID = 23, OID_OID = 26,
              FLOAT4_OID = 700, FLOAT8_OID = 701, NUMERIC_OID = 1700;

// The tables without an id column: an INSERT into them returns nothing.
const std::set<std::string, std::less<>> TABLES_WITHOUT_ID = {"settings", "user_permissions",
                                                              "user_permission_settings"};

// The key that "INSERT OR REPLACE" replaces by, for the tables it is written for: a row of the
// same key is overwritten, as SQLite does.
const std::map<std::string, std::string, std::less<>> REPLACE_KEYS = {
    {"settings", "key"},
    {"user_permissions", "user_id, permission"},
    {"user_permission_settings", "user_id"},
};

// Matches a whole keyword in either letter case: clearing bit 0x20 turns 'i' into 'I', so `word`
// must be given in capitals. The character after it must not continue an identifier, which keeps
// "OR" from matching the start of "ORDER". `i` must not lie beyond the end of the text.
bool word_at(std::string_view s, size_t i, std::string_view word) {
    if (s.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if ((s[i + k] & ~0x20) != word[k]) return false;
    return i + word.size() == s.size() ||
           !(std::isalnum((unsigned char)s[i + word.size()]) || s[i + word.size()] == '_');
}

// Returns the size of the text when only blanks are left, a position at which word_at finds no
// word and identifier_at gives an empty name.
size_t skip_blanks(std::string_view s, size_t i) {
    while (i < s.size() && std::isspace((unsigned char)s[i])) ++i;
    return i;
}

// Lower-cased, so that the name can be looked up in the table lists above, which are in small
// letters. Empty if no identifier starts at `i`.
std::string identifier_at(std::string_view s, size_t i) {
    std::string out;
    while (i < s.size() && (std::isalnum((unsigned char)s[i]) || s[i] == '_')) out += char(std::tolower(s[i++]));
    return out;
}

// "col = EXCLUDED.col, …" for the column list in parentheses at `open`.
std::string set_excluded(std::string_view sql, size_t open) {
    const size_t close = sql.find(')', open);
    std::string out;
    if (open == std::string_view::npos || close == std::string_view::npos) return out;
    // For "(key, value)" the first round adds "key = EXCLUDED.key" and stops at the comma; the
    // second adds ", value = EXCLUDED.value" and ends at the parenthesis.
    for (size_t i = open + 1; i < close;) {
        i = skip_blanks(sql, i);
        const std::string column = identifier_at(sql, i);
        if (column.empty()) break;
        if (!out.empty()) out += ", ";
        out += column + " = EXCLUDED." + column;
        i = sql.find_first_of(",)", i);
        if (i == std::string_view::npos || sql[i] == ')') break;
        ++i;
    }
    return out;
}

// `?` to `$n` outside quotes and comments.
std::string number_parameters(std::string_view sql, int* count) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        // A doubled quote needs no case of its own: 'it''s ?' is read as two literals back to
        // back, 'it' and 's ?', and the question mark stays untouched. An unclosed quote takes the
        // rest of the text.
        if (c == '\'' || c == '"') {
            const size_t end = sql.find(c, i + 1);
            const size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
            out.append(sql.substr(i, stop - i));
            // One short of the stop, because the loop's own ++i makes the last step.
            i = stop - 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // A question mark in a comment must not be numbered, or the count would no longer
            // match the values supplied.
            const size_t end = sql.find('\n', i);
            const size_t stop = end == std::string_view::npos ? sql.size() : end;
            out.append(sql.substr(i, stop - i));
            i = stop - 1;
        } else if (c == '?') {
            // Numbered from 1 in order of appearance, so "a = ? AND b = ?" becomes "a = $1 AND b =
            // $2" and the n-th value in the list belongs to $n.
            out += '$' + std::to_string(++n);
        } else {
            out += c;
        }
    }
    if (count) *count = n;
    return out;
}

QString text_of(const char* p) { return p ? QString::fromUtf8(p) : QString(); }

// "Key (lower(ticket_no))=(zt-1) already exists." on table repairs → "repairs.ticket_no".
QString unique_columns(PGresult* res) {
    const QString table = text_of(PQresultErrorField(res, PG_DIAG_TABLE_NAME));
    const QString detail = text_of(PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL));
    const qsizetype open = detail.indexOf(QLatin1Char('('));
    const qsizetype close = detail.indexOf(QLatin1String(")="));
    // Without a table or a key in the detail there are no columns to name, and the error goes out
    // with an empty list.
    if (table.isEmpty() || open < 0 || close <= open) return QString();
    QStringList out;
    for (QString c : detail.mid(open + 1, close - open - 1).split(QLatin1String(", "))) {
        // Unwraps an index on an expression: "lower(ticket_no)" loses its first 6 characters and
        // then the closing parenthesis, leaving "ticket_no".
        if (c.startsWith(QLatin1String("lower("))) c = c.mid(6).chopped(1);
        out.append(table + QLatin1Char('.') + c);
    }
    return out.join(QLatin1String(", "));
}

QVariant value_of(PGresult* res, int row, int col) {
    // Must come before the value is read: libpq hands back an empty string for a NULL, which would
    // otherwise pass for an empty text.
    if (PQgetisnull(res, row, col)) return QVariant();
    const char* p = PQgetvalue(res, row, col);
    const int n = PQgetlength(res, row, col);
    switch (PQftype(res, col)) {
        case BOOL_OID:
            // The server writes a boolean as "t" or "f"; it becomes the integer 1 or 0, as SQLite
            // holds it.
            return QVariant(qint64(p[0] == 't' ? 1 : 0));
        case INT2_OID:
        case INT4_OID:
        case INT8_OID:
        case OID_OID: {
            qint64 v = 0;
            std::from_chars(p, p + n, v);
            return QVariant(v);
        }
        case NUMERIC_OID:
            // A sum of integer columns is an integer, as SQLite gives it.
            if (!std::memchr(p, '.', size_t(n)) && !std::memchr(p, 'e', size_t(n))) {
                qint64 v = 0;
                // "42" comes back as the integer 42, while "42.50" skips this test and becomes the
                // double 42.5. A whole number too large for qint64 fails to parse here and falls
                // through to the double as well.
                if (std::from_chars(p, p + n, v).ec == std::errc()) return QVariant(v);
            }
            [[fallthrough]];
        case FLOAT4_OID:
        case FLOAT8_OID: {
            // The server writes the shortest text that reads back as the same double.
            double v = 0;
            std::from_chars(p, p + n, v);
            return QVariant(v);
        }
        case BYTEA_OID: {
            size_t len = 0;
            unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &len);
            // The QByteArray takes its own copy, because the unescaped buffer belongs to libpq and
            // is released with PQfreemem right after.
            QByteArray b(reinterpret_cast<const char*>(raw), qsizetype(len));
            PQfreemem(raw);
            return QVariant(b);
        }
        default:
            return QVariant(QString::fromUtf8(p, n));
    }
}

// The value as the server reads a parameter's text.
QByteArray parameter_text(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            return QByteArray::number(v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float: {
            char buf[32];
            // Gives the shortest text that reads back as the same double, with a point whatever
            // the locale; 32 characters are enough for any double.
            const auto r = std::to_chars(buf, buf + sizeof buf, v.toDouble());
            return QByteArray(buf, qsizetype(r.ptr - buf));
        }
        default:
            return v.toString().toUtf8();
    }
}

// Frees the result on every way out of the scope. It must not guard a result that is passed to
// fail(), which frees it itself.
struct ResultGuard {
    PGresult* res;
    ~ResultGuard() { PQclear(res); }
};

}  // namespace

// For example, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)" becomes "INSERT INTO
// settings(key, value) VALUES($1, $2) ON CONFLICT (key) DO UPDATE SET key = EXCLUDED.key, value =
// EXCLUDED.value". Columns that the statement does not list keep their stored values. Statements
// other than INSERT only have their parameters numbered.
std::string translate_for_server(std::string_view sql, int* params) {
    // Numbering goes first, so that the positions found below refer to the text being edited.
    std::string out = number_parameters(sql, params);
    const size_t start = skip_blanks(out, 0);
    if (!word_at(out, start, "INSERT")) return out;
    size_t i = skip_blanks(out, start + 6);
    bool ignore = false, replace = false;
    if (word_at(out, i, "OR")) {
        const size_t what = skip_blanks(out, i + 2);
        ignore = word_at(out, what, "IGNORE");
        // Only where the key is known; elsewhere the server refuses the statement, not a silent insert.
        replace = word_at(out, what, "REPLACE") &&
                  REPLACE_KEYS.contains(identifier_at(out, skip_blanks(out, skip_blanks(out, what + 7) + 4)));
        if (ignore || replace) {
            // Cuts "OR IGNORE " or "OR REPLACE " together with the blanks after it, which leaves
            // `i` pointing at INTO for the check that follows.
            out.erase(i, skip_blanks(out, what + (ignore ? 6 : 7)) - i);
        }
    }
    // Also the way out for an OR clause that was not rewritten: `i` still points at OR, and the
    // statement goes to the server as written.
    if (!word_at(out, i, "INTO")) return out;
    const size_t table_at = skip_blanks(out, i + 4);
    const std::string table = identifier_at(out, table_at);
    while (!out.empty() && (std::isspace((unsigned char)out.back()) || out.back() == ';')) out.pop_back();
    // The clauses are appended at the very end, hence the stripping of blanks and semicolons
    // before. PostgreSQL wants ON CONFLICT ahead of RETURNING, so this order must stay.
    if (ignore) out += " ON CONFLICT DO NOTHING";
    if (replace)
        out += " ON CONFLICT (" + REPLACE_KEYS.find(table)->second + ") DO UPDATE SET " +
               set_excluded(out, out.find('(', table_at + table.size()));
    // The returned id is what run() reads last_insert_id from. A table without an id column would
    // make the server refuse the statement, so such a table must be listed in TABLES_WITHOUT_ID.
    if (!TABLES_WITHOUT_ID.contains(table) && out.find("RETURNING") == std::string::npos) out += " RETURNING id";
    return out;
}

// Reads the statement as the caller wrote it, before translation, so it has to step over "OR
// IGNORE" and "OR REPLACE" itself. The name comes back in small letters.
std::string PgConnection::written_table(std::string_view sql) {
    size_t i = skip_blanks(sql, 0);
    if (word_at(sql, i, "INSERT")) {
        i = skip_blanks(sql, i + 6);
        if (word_at(sql, i, "OR")) i = skip_blanks(sql, sql.find_first_of(" \n\t", skip_blanks(sql, i + 2)));
        if (!word_at(sql, i, "INTO")) return {};
        return identifier_at(sql, skip_blanks(sql, i + 4));
    }
    if (word_at(sql, i, "UPDATE")) return identifier_at(sql, skip_blanks(sql, i + 6));
    if (word_at(sql, i, "DELETE")) {
        i = skip_blanks(sql, i + 6);
        if (!word_at(sql, i, "FROM")) return {};
        return identifier_at(sql, skip_blanks(sql, i + 4));
    }
    return {};
}

PgConnection::PgConnection(const QString& conninfo) {
    const QByteArray info = conninfo.toUtf8();
    conn_ = PQconnectdb(info.constData());
    if (PQstatus(conn_) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the message. The connection is closed here because
        // the destructor does not run for a constructor that throws.
        const QString text = text_of(PQerrorMessage(conn_)).trimmed();
        PQfinish(conn_);
        conn_ = nullptr;
        // No SQLSTATE comes before the connection stands: a refused password reads as one.
        const bool auth = text.contains(QLatin1String("password")) || text.contains(QLatin1String("authentication"));
        throw DbError::from_server(auth ? QStringLiteral("28P01") : QStringLiteral("08001"), text, {});
    }
    // Texts are UTF-8 both ways; timestamps stay the program's own texts, so no time zone applies.
    run_script("SET client_encoding = 'UTF8'; SET extra_float_digits = 1; SET client_min_messages = warning");
}

PgConnection::~PgConnection() { PQfinish(conn_); }

// Takes over the result and accepts null, in which case the message comes from the connection. All
// texts are copied out before PQclear.
void PgConnection::fail(PGresult* res) {
    const QString state = text_of(res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr);
    const QString text = text_of(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_)).trimmed();
    // 23505 is the SQLSTATE of a unique violation, the one error whose columns are worked out.
    const QString columns = state == QLatin1String("23505") ? unique_columns(res) : QString();
    PQclear(res);
    // A lost connection gives no SQLSTATE of its own, so 08006, connection failure, stands in for
    // it.
    throw DbError::from_server(state.isEmpty() && PQstatus(conn_) != CONNECTION_OK ? QStringLiteral("08006") : state,
                               text, columns);
}

// The cache is keyed by the text before translation, so a repeated statement costs neither a
// rewrite nor a round trip to prepare it. The returned reference outlasts later additions, since
// an unordered_map does not move its elements.
const PgConnection::Prepared& PgConnection::prepare(std::string_view sql) {
    const auto found = prepared_.find(std::string(sql));
    if (found != prepared_.end()) return found->second;
    Prepared p;
    const std::string text = translate_for_server(sql, &p.params);
    // Unique on the connection as long as entries are not removed from the map. A statement the
    // server refuses is not stored, and its name goes to the next one.
    p.name = "zt_" + std::to_string(prepared_.size() + 1);
    // No parameter types are given, so the server infers each from its place in the statement.
    PGresult* res = PQprepare(conn_, p.name.c_str(), text.c_str(), 0, nullptr);
    if (PQresultStatus(res) != PGRES_COMMAND_OK) fail(res);
    PQclear(res);
    return prepared_.emplace(std::string(sql), std::move(p)).first->second;
}

PgConnection::Result PgConnection::run(std::string_view sql, const QVariantList& params) {
    const Prepared& p = prepare(sql);
    if (p.params != params.size())
        throw DbError(25 /* SQLITE_RANGE */, QStringLiteral("Incorrect number of bindings supplied. The current "
                                                            "statement uses %1, and there are %2 supplied.")
                                                 .arg(p.params)
                                                 .arg(params.size()));
    // `texts` owns the bytes that `values` points into, so it must live until the statement has
    // run. All vectors get their full size up front.
    std::vector<QByteArray> texts(size_t(params.size()));
    std::vector<const char*> values(size_t(params.size()), nullptr);
    std::vector<int> lengths(size_t(params.size()), 0), formats(size_t(params.size()), 0);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        // The pointer stays null, which libpq sends as an SQL NULL.
        if (!v.isValid() || v.isNull()) continue;
        texts[size_t(i)] = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : parameter_text(v);
        // Format 1 sends a byte array raw, so zero bytes survive; the other values go as text. The
        // last argument of PQexecPrepared, 0, asks for text results, which value_of relies on.
        formats[size_t(i)] = v.typeId() == QMetaType::QByteArray ? 1 : 0;
        values[size_t(i)] = texts[size_t(i)].constData();
        lengths[size_t(i)] = int(texts[size_t(i)].size());
    }
    PGresult* res =
        PQexecPrepared(conn_, p.name.c_str(), int(params.size()), values.data(), lengths.data(), formats.data(), 0);
    const ExecStatusType status = PQresultStatus(res);
    // Ahead of the guard on purpose: fail() clears the result, and a guard already in place would
    // clear it a second time while the exception unwinds.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) fail(res);
    ResultGuard guard{res};
    Result out;
    const int columns = PQnfields(res), rows = PQntuples(res);
    // One list of names, held by a shared pointer, serves the whole result.
    auto names = std::make_shared<QStringList>();
    for (int c = 0; c < columns; ++c) names->append(QString::fromUtf8(PQfname(res, c)));
    out.columns = names;
    out.rows.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) row.append(value_of(res, r, c));
        out.rows.push_back(std::move(row));
    }
    const char* changed = PQcmdTuples(res);
    // PQcmdTuples gives an empty string for a command that has no row count, which is taken as 0.
    out.changes = changed && *changed ? std::atoi(changed) : 0;
    // written_table keeps a plain "SELECT id" from setting last_insert_id. An insert of several
    // rows reports the last returned id, and one skipped by ON CONFLICT DO NOTHING returns no row
    // and leaves 0.
    if (rows > 0 && columns == 1 && names->front() == QLatin1String("id") && written_table(sql) != "")
        out.last_insert_id = out.rows.back().front().toLongLong();
    return out;
}

void PgConnection::run_script(std::string_view sql) {
    const std::string text(sql);
    // PQexec accepts several statements in one string and hands back the result of the last one it
    // ran, so one status check covers the script.
    PGresult* res = PQexec(conn_, text.c_str());
    const ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) fail(res);
    // A COMMIT of a transaction that failed earlier is answered "ROLLBACK", without an error.
    const bool rolled_back = std::strcmp(PQcmdStatus(res), "ROLLBACK") == 0 &&
                             std::string_view(text).find("COMMIT") != std::string_view::npos;
    PQclear(res);
    if (rolled_back)
        throw DbError::from_server(QStringLiteral("25P02"),
                                   QStringLiteral("The transaction failed earlier and was rolled back."), {});
}

// Also true for a failed transaction that still awaits its ROLLBACK, and for a broken connection,
// whose status libpq reports as unknown.
bool PgConnection::in_transaction() const { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }
