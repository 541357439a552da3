// Reading, checking and writing the order CSV.
#include "maintenance/data_import.h"

#include <sqlite3.h>

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <cmath>

#include "common/formats.h"
#include "store/db.h"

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

    void text(int i, const QString& v) {
        const QByteArray b = v.toUtf8();
        check(sqlite3_bind_text(st_, i, b.constData(), int(b.size()), SQLITE_TRANSIENT));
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

void append_csv_record(QByteArray& out, const QStringList& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) out.append(';');
        const QByteArray b = fields[i].toUtf8();
        append_csv_field(out, b.constData(), b.size());
    }
    out.append("\r\n");
}

std::vector<QStringList> parse_csv(const QString& text) {
    // A quote opens a quoted part only at the start of a field; elsewhere it is a character.
    // Outside quotes CR, LF and CR LF end a record; a record of no characters is an empty line.
    std::vector<QStringList> records;
    QStringList fields;
    QString field;
    bool at_field_start = true;
    bool record_has_text = false;
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    qsizetype i = 0;
    auto end_record = [&] {
        if (record_has_text) {
            fields.append(field);
            records.push_back(std::move(fields));
        }
        fields = QStringList();
        field.clear();
        at_field_start = true;
        record_has_text = false;
    };
    while (i < n) {
        const QChar c = s[i];
        if (at_field_start && c == QLatin1Char('"')) {
            record_has_text = true;
            at_field_start = false;
            ++i;
            for (;;) {
                if (i >= n)
                    throw TransferError(QStringLiteral("CSV повреждён: кавычка в записи %1 не закрыта до конца файла")
                                            .arg(records.size() + 1));
                if (s[i] == QLatin1Char('"')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('"')) {
                        field.append(QLatin1Char('"'));
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.append(s[i]);
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char(';')) {
            record_has_text = true;
            fields.append(field);
            field.clear();
            at_field_start = true;
            ++i;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            end_record();
            i += (c == QLatin1Char('\r') && i + 1 < n && s[i + 1] == QLatin1Char('\n')) ? 2 : 1;
        } else {
            record_has_text = true;
            at_field_start = false;
            field.append(c);
            ++i;
        }
    }
    end_record();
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

    const std::vector<QStringList> records = parse_csv(text);
    if (records.empty() || records.front() != HEADERS) throw TransferError(HEADER_ERROR);

    ReadResult result;
    result.rows.reserve(records.size() - 1);
    const qint64 total = qint64(records.size()) - 1;
    for (size_t r = 1; r < records.size(); ++r) {
        if (progress && r % 4096 == 0) progress(qint64(r), total);
        const QStringList& rec = records[r];
        const QString line = QStringLiteral("Строка %1: ").arg(r + 1);
        if (rec.size() != HEADERS.size()) {
            result.errors.append(line + QStringLiteral("неверное количество колонок"));
            continue;
        }
        QStringList f;
        f.reserve(rec.size());
        for (const QString& v : rec) f.append(v.trimmed());
        if (f[0].isEmpty() || f[1].isEmpty() || f[2].isEmpty() || f[3].isEmpty() || f[4].isEmpty() || f[7].isEmpty()) {
            result.errors.append(line + QStringLiteral("не заполнены обязательные поля"));
            continue;
        }
        if (const auto why = formats::iso_date_error(f[1])) {
            result.errors.append(line + *why);
            continue;
        }
        if (!statuses.contains(f[8])) {
            result.errors.append(line + QStringLiteral("неизвестный статус"));
            continue;
        }
        const formats::CsvNumber amount = formats::read_csv_number(f[9]);
        if (!amount.value) {
            result.errors.append(line + amount.error);
            continue;
        }
        if (!std::isfinite(*amount.value) || *amount.value < 0) {
            result.errors.append(line + QStringLiteral("некорректная сумма"));
            continue;
        }
        result.rows.push_back(ImportRow{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], *amount.value});
    }
    return result;
}

ImportCounts import_orders(DB& db, const std::vector<ImportRow>& rows, qint64 user_id, const QString& now,
                           const Progress& progress) {
    ImportCounts counts;
    Transaction tx(db);
    sqlite3* conn = db.conn();

    // Existing tickets and customers are read once; the lookups of every record then cost
    // nothing, however many orders the database and the file hold.
    QSet<QString> tickets;
    {
        Prepared q(conn, "SELECT ticket_no FROM repairs");
        while (q.next()) tickets.insert(column_text(q.get(), 0));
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
        if (tickets.contains(row.ticket_no)) {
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
        tickets.insert(row.ticket_no);
        ++counts.added;
    }
    tx.commit();
    return counts;
}

}  // namespace data_import
