#pragma once
#include <sqlite3.h>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "fakes.h"
#include "store/db.h"

// A fresh, seeded database in its own temporary folder; with ZENTARO_TEST_ENGINE=postgres in the
// environment, a fresh database of its own on the test cluster instead (engine_db.h), so that the
// same tests run on the server engine.
class TestDb {
public:
    TestDb();
    ~TestDb();
    DB& db() { return *db_; }
    DB* operator->() { return db_.get(); }
    QString dir() const { return dir_.path(); }
    // The file, or the server's connection string.
    QString path() const { return path_; }
    FixedClock clock;
    // Closes and opens the same file again (runs the schema routine once more).
    void reopen();

private:
    std::unique_ptr<DB> open();
    QTemporaryDir dir_;
    QString path_;
    QString server_database_;  // empty on SQLite
    std::unique_ptr<DB> db_;
};

// A second connection to the file, as another program or a backup tool would hold it.
struct OtherConnection {
    sqlite3* db = nullptr;
    explicit OtherConnection(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db); }
    ~OtherConnection() { sqlite3_close(db); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;
    int run(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

// The password of every account that make_user creates.
inline const QString TEST_PASSWORD = QStringLiteral("Секрет 1");

// Adds an active account and returns its whole row. Hashing is done once per process.
UserRecord make_user(DB& db, const QString& role, const QString& username, const QString& full_name = {});
// The seeded administrator's row.
UserRecord admin_user(DB& db);
// Switches a user to individual permissions with exactly these keys allowed.
void set_custom_permissions(DB& db, qint64 user_id, const QStringList& allowed);
