// Reading, checking and writing the order CSV.
#include "maintenance/data_import.h"

#include <sqlite3.h>

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "common/formats.h"
#include "store/db.h"
#include "store/tickets.h"

namespace data_import {

const QStringList HEADERS = {QStringLiteral("Заказ"),   QStringLiteral("Дата"),          QStringLiteral("Клиент"),
                             QStringLiteral("Телефон"), QStringLiteral("Тип"),           QStringLiteral("Бренд"),
                             QStringLiteral("Модель"),  QStringLiteral("Неисправность"), QStringLiteral("Статус"),
                             QStringLiteral("Сумма")};

namespace {

// The byte offset of the first byte that is not part of a well-formed UTF-8 sequence
// (no overlong forms, no surrogates, nothing above U+10FFFF), or -1. Written out because
// Qt's decoder only says that something was wrong, not where.
qsizetype invalid_utf8_at(const QByteArray& bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return i;
        }
        if (i + len > n) return i;
        if (s[i + 1] < lo || s[i + 1] > hi) return i;
        for (int k = 2; k < len; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return i;
        i += len;
    }
    return -1;
}

bool needs_quotes(const char* s, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        const char c = s[i];
        if (c == ';' || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
}

// The byte length of a control character the export never writes at `i`: C0 but tab, LF and
// CR, DEL, and C1 (U+0080 to U+009F, C2 80 to C2 9F in UTF-8); 0 for anything else.
int dropped_control_at(const char* s, qsizetype i, qsizetype n) {
    const auto c = uchar(s[i]);
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
    if (c == 0x7F) return 1;
    if (c == 0xC2 && i + 1 < n && uchar(s[i + 1]) >= 0x80 && uchar(s[i + 1]) <= 0x9F) return 2;
    return 0;
}

// A spreadsheet runs a cell that starts with one of these as a formula.
bool formula_start(char16_t c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// The text begins, after any apostrophes, with a formula's first character. Such a field is
// written with one apostrophe more in front, and the import takes exactly one off again; so a
// text that itself starts with an apostrophe comes back as it was too.
bool needs_formula_guard(const char* s, qsizetype n) {
    qsizetype i = 0;
    while (i < n && s[i] == '\'') ++i;
    return i < n && formula_start(char16_t(uchar(s[i])));
}

// A prepared statement of the live connection, reused for every row of an import.
class Prepared {
public:
    Prepared(sqlite3* db, const char* sql) : db_(db) {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr);
        if (rc != SQLITE_OK) fail(rc);
    }
    ~Prepared() { sqlite3_finalize(st_); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    // Encodes into a buffer of its own per parameter, reused from row to row: an import binds
    // a dozen texts per order, and a fresh allocation for each would cost more than the insert.
    void text(int i, const QString& v) {
        std::string& out = buffers_.at(size_t(i));
        out.clear();
        const char16_t* p = reinterpret_cast<const char16_t*>(v.utf16());
        const qsizetype n = v.size();
        for (qsizetype k = 0; k < n; ++k) {
            char32_t c = p[k];
            if (c < 0x80) {
                out.push_back(char(c));
                continue;
            }
            if (c >= 0xD800 && c <= 0xDBFF && k + 1 < n && p[k + 1] >= 0xDC00 && p[k + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[k + 1]) - 0xDC00);
                ++k;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                c = 0xFFFD;  // a lone half of a pair
            }
            if (c < 0x800) {
                out.push_back(char(0xC0 | (c >> 6)));
            } else if (c < 0x10000) {
                out.push_back(char(0xE0 | (c >> 12)));
                out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            } else {
                out.push_back(char(0xF0 | (c >> 18)));
                out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
                out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            }
            out.push_back(char(0x80 | (c & 0x3F)));
        }
        check(sqlite3_bind_text(st_, i, out.data(), int(out.size()), SQLITE_STATIC));
    }
    void real(int i, double v) { check(sqlite3_bind_double(st_, i, v)); }
    void integer(int i, qint64 v) { check(sqlite3_bind_int64(st_, i, v)); }
    // Runs a statement that returns no rows and readies it for the next one.
    qint64 run() {
        const int rc = sqlite3_step(st_);
        sqlite3_reset(st_);
        if (rc != SQLITE_DONE) fail(rc);
        return sqlite3_last_insert_rowid(db_);
    }
    // Steps a query: true while a row is ready.
    bool next() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail(rc);
        return false;
    }
    sqlite3_stmt* get() { return st_; }
    void check(int rc) {
        if (rc != SQLITE_OK) fail(rc);
    }
    [[noreturn]] void fail(int) {
        throw DbError(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)));
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    std::array<std::string, 16> buffers_;  // by parameter number
};

QString column_text(sqlite3_stmt* st, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(st, i)) : QString();
}

}  // namespace

void append_csv_field(QByteArray& out, const char* utf8, qsizetype size) {
    if (!needs_quotes(utf8, size)) {
        out.append(utf8, size);
        return;
    }
    out.append('"');
    for (qsizetype i = 0; i < size; ++i) {
        if (utf8[i] == '"') out.append('"');
        out.append(utf8[i]);
    }
    out.append('"');
}

void append_csv_text(QByteArray& out, const char* utf8, qsizetype size) {
    QByteArray text;
    for (qsizetype i = 0; i < size; ++i) {
        if (dropped_control_at(utf8, i, size) == 0) continue;
        text.reserve(size);
        for (qsizetype k = 0; k < size;) {
            const int skip = dropped_control_at(utf8, k, size);
            if (skip == 0) text.append(utf8[k++]);
            k += skip;
        }
        utf8 = text.constData();
        size = text.size();
        break;
    }
    if (!needs_formula_guard(utf8, size)) return append_csv_field(out, utf8, size);
    QByteArray guarded;
    guarded.reserve(size + 1);
    guarded.append('\'');
    guarded.append(utf8, size);
    append_csv_field(out, guarded.constData(), guarded.size());
}

QString from_csv_text(const QString& field) {
    qsizetype i = 0;
    while (i < field.size() && field[i] == u'\'') ++i;
    if (i == 0 || i == field.size() || !formula_start(field[i].unicode())) return field;
    return field.mid(1);
}

void append_csv_record(QByteArray& out, const QStringList& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) out.append(';');
        const QByteArray b = fields[i].toUtf8();
        append_csv_field(out, b.constData(), b.size());
    }
    out.append("\r\n");
}

// `on_record` gets each record's fields and the offset in `text` just past it.
void for_each_csv_record(const QString& text, const std::function<void(QStringList&, qsizetype)>& on_record) {
    // A quote opens a quoted part only at the start of a field; elsewhere it is a character.
    // Outside quotes CR, LF and CR LF end a record; a record of no characters is an empty line.
    // Fields are taken as whole runs of characters, not one character at a time: years of
    // orders pass through here.
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    auto ends_field = [](QChar c) { return c == u';' || c == u'\r' || c == u'\n'; };
    QStringList fields;
    qsizetype records = 0;
    qsizetype i = 0;
    while (i < n) {
        if (s[i] == u'\r' || s[i] == u'\n') {  // an empty line
            i += (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n') ? 2 : 1;
            continue;
        }
        fields.clear();
        for (;;) {
            QString field;
            if (i < n && s[i] == u'"') {
                ++i;
                for (;;) {
                    qsizetype j = i;
                    while (j < n && s[j] != u'"') ++j;
                    if (j >= n)
                        throw TransferError(
                            QStringLiteral("CSV повреждён: кавычка в записи %1 не закрыта до конца файла")
                                .arg(records + 1));
                    field.append(s + i, j - i);
                    if (j + 1 < n && s[j + 1] == u'"') {
                        field.append(u'"');
                        i = j + 2;
                        continue;
                    }
                    i = j + 1;
                    break;
                }
            }
            qsizetype j = i;
            while (j < n && !ends_field(s[j])) ++j;
            if (field.isNull())
                field = QString(s + i, j - i);
            else
                field.append(s + i, j - i);
            fields.append(std::move(field));
            i = j;
            if (i < n && s[i] == u';') {
                ++i;
                continue;
            }
            break;
        }
        if (i < n) i += (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n') ? 2 : 1;
        ++records;
        on_record(fields, i);
    }
}

std::vector<QStringList> parse_csv(const QString& text) {
    std::vector<QStringList> records;
    for_each_csv_record(text, [&](QStringList& fields, qsizetype) { records.push_back(fields); });
    return records;
}

ReadResult read_orders(const QString& path, const QStringList& statuses, const Progress& progress) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TransferError(QStringLiteral("не удалось открыть файл «%1»: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TransferError(QStringLiteral("не удалось прочитать файл «%1»: %2").arg(path, file.errorString()));
    file.close();

    qsizetype offset = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) offset = 3;
    const qsizetype bad = invalid_utf8_at(bytes);
    if (bad >= 0)
        throw TransferError(
            QStringLiteral("файл не в кодировке UTF-8: недопустимый байт 0x%1 по смещению %2")
                .arg(QString::number(uchar(bytes[bad]), 16).toUpper().rightJustified(2, QLatin1Char('0')))
                .arg(bad));
    // Only the first mark is dropped: a second one is text, and the header then does not match.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decode(QByteArrayView(bytes).sliced(offset));
    bytes = QByteArray();

    ReadResult result;
    const qint64 total = text.size();
    qint64 number = 0;  // the header is record 1
    auto fail = [&](const QString& reason) {
        result.errors.append(QStringLiteral("Строка ") + QString::number(number) + QStringLiteral(": ") + reason);
    };
    for_each_csv_record(text, [&](QStringList& rec, qsizetype end) {
        ++number;
        if (number == 1) {
            if (rec != HEADERS) throw TransferError(HEADER_ERROR);
            return;
        }
        if (progress && number % 4096 == 0) progress(end, total);
        if (rec.size() != HEADERS.size()) return fail(QStringLiteral("неверное количество колонок"));
        for (QString& v : rec) v = from_csv_text(std::move(v).trimmed()).trimmed();
        if (rec[0].isEmpty() || rec[1].isEmpty() || rec[2].isEmpty() || rec[3].isEmpty() || rec[4].isEmpty() ||
            rec[7].isEmpty())
            return fail(QStringLiteral("не заполнены обязательные поля"));
        if (rec[0].size() > MAX_TICKET_LENGTH)
            return fail(QStringLiteral("номер заказа длиннее %1 символов").arg(MAX_TICKET_LENGTH));
        if (const auto why = formats::iso_date_error(rec[1])) return fail(*why);
        if (!statuses.contains(rec[8])) return fail(QStringLiteral("неизвестный статус"));
        // The order form's reader and bound decide; the CSV reader only tells a text that is no
        // number from an amount out of range.
        const std::optional<double> amount = formats::read_amount(rec[9]);
        if (!amount) {
            const formats::CsvNumber n = formats::read_csv_number(rec[9]);
            return fail(n.value ? QStringLiteral("некорректная сумма") : n.error);
        }
        if (*amount < 0) return fail(QStringLiteral("некорректная сумма"));
        result.rows.push_back(ImportRow{std::move(rec[0]), std::move(rec[1]), std::move(rec[2]), std::move(rec[3]),
                                        std::move(rec[4]), std::move(rec[5]), std::move(rec[6]), std::move(rec[7]),
                                        std::move(rec[8]), *amount});
    });
    if (number == 0) throw TransferError(HEADER_ERROR);
    return result;
}

ImportCounts import_orders(DB& db, const std::vector<ImportRow>& rows, qint64 user_id, const QString& now,
                           const Progress& progress) {
    ImportCounts counts;
    Transaction tx(db);
    sqlite3* conn = db.conn();

    // Existing tickets and customers are read once; the lookups of every record then cost
    // nothing, however many orders the database and the file hold. Tickets are kept by the key
    // they share with every other letter case of themselves.
    QSet<QString> tickets;
    tickets.reserve(qsizetype(rows.size()) + db.scalar("SELECT COUNT(*) FROM repairs").toLongLong());
    {
        Prepared q(conn, "SELECT ticket_no FROM repairs");
        while (q.next()) tickets.insert(ticket_key(column_text(q.get(), 0)));
    }
    QHash<QString, QHash<QString, qint64>> customers;  // full name -> phone -> lowest id
    {
        Prepared q(conn, "SELECT id, full_name, phone FROM customers ORDER BY id");
        while (q.next()) {
            auto& by_phone = customers[column_text(q.get(), 1)];
            const QString phone = column_text(q.get(), 2);
            if (!by_phone.contains(phone)) by_phone.insert(phone, sqlite3_column_int64(q.get(), 0));
        }
    }

    Prepared add_customer(conn, "INSERT INTO customers(full_name, phone, created_at) VALUES(?, ?, ?)");
    Prepared add_order(conn,
                       "INSERT INTO repairs(ticket_no, customer_id, device_type, brand, model, issue, status, "
                       "final_cost, received_at, manager_id, created_at, updated_at) "
                       "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const qint64 total = qint64(rows.size());
    qint64 done = 0;
    for (const ImportRow& row : rows) {
        if (progress && ++done % 4096 == 0) progress(done, total);
        const QString key = ticket_key(row.ticket_no);
        if (tickets.contains(key)) {
            ++counts.skipped;
            continue;
        }
        auto& by_phone = customers[row.full_name];
        auto found = by_phone.constFind(row.phone);
        qint64 customer_id = 0;
        if (found != by_phone.constEnd()) {
            customer_id = *found;
        } else {
            add_customer.text(1, row.full_name);
            add_customer.text(2, row.phone);
            add_customer.text(3, now);
            customer_id = add_customer.run();
            by_phone.insert(row.phone, customer_id);
        }
        add_order.text(1, row.ticket_no);
        add_order.integer(2, customer_id);
        add_order.text(3, row.device_type);
        add_order.text(4, row.brand);
        add_order.text(5, row.model);
        add_order.text(6, row.issue);
        add_order.text(7, row.status);
        add_order.real(8, formats::round2(row.final_cost));
        add_order.text(9, row.received_at);
        add_order.integer(10, user_id);
        add_order.text(11, now);
        add_order.text(12, now);
        add_order.run();
        tickets.insert(key);
        ++counts.added;
    }
    tx.commit();
    return counts;
}

}  // namespace data_import
