#pragma once
// Shared set-up of the backup, restore and CSV tests: a seeded database in its own data
// folder, files changed behind the program's back, and a few orders.
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "common/install_settings.h"
#include "maintenance/backups.h"
#include "support/test_db.h"

// Runs a script on a file through a plain connection (no schema routine, foreign keys off).
inline void run_sql(const QString& path, const char* script) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, script, nullptr, nullptr, &err);
    const QString msg = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(msg.toStdString());
}

// The first column of the first row of a query on a file, as text.
inline QString query_file(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

inline QByteArray file_bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QByteArray digest(const QString& path) {
    return QCryptographicHash::hash(file_bytes(path), QCryptographicHash::Sha256);
}

// Overwrites every page after the first with noise: the header stays, the tables do not.
inline void damage_pages(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    QByteArray noise(int(size - 4096), '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) & 0xff);
    f.seek(4096);
    f.write(noise);
}

inline QStringList files_in(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

struct MaintenanceTest {
    TestDb tdb;
    InstallSettings settings = InstallSettings::from_build();
    Backups backups{tdb.db(), tdb.dir(), tdb.clock, settings};
    DB& db() { return tdb.db(); }
    QString dir() const { return tdb.dir(); }
    QString path_in(const QString& name) const { return QDir(tdb.dir()).filePath(name); }

    qint64 add_customer(const QString& name, const QString& phone) {
        return db()
            .exec("INSERT INTO customers(full_name, phone, created_at) VALUES(?, ?, '2026-01-01 09:00:00')",
                  {name, phone})
            .last_insert_id;
    }
    qint64 add_order(const QString& ticket, qint64 customer, double final_cost = 1500,
                     const QString& status = QStringLiteral("Новый")) {
        return db()
            .exec(
                "INSERT INTO repairs(ticket_no, customer_id, device_type, brand, model, issue, status, "
                "final_cost, received_at, created_at, updated_at) VALUES(?, ?, 'Ноутбук', 'ASUS', 'VivoBook', "
                "'Не включается', ?, ?, '2026-03-14', '2026-03-14 09:00:00', '2026-03-14 09:00:00')",
                {ticket, customer, status, final_cost})
            .last_insert_id;
    }
    qint64 count(const char* table) { return db().scalar(std::string("SELECT COUNT(*) FROM ") + table).toLongLong(); }
};
