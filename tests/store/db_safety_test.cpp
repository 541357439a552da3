// The connection's guards: one statement per exec, the lock wait, the sync level, foreign files,
// Russian texts for the common failures, and an upgrade that survives an orphan permission row.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/install_settings.h"
#include "support/test_db.h"

namespace {

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(DbSafety, ExecRefusesASecondStatement) {
    TestDb t;
    DB& db = t.db();
    EXPECT_THROW(db.exec("UPDATE settings SET value = 'x' WHERE key = 'service_name'; DELETE FROM settings"), DbError);
    EXPECT_GT(db.scalar("SELECT COUNT(*) FROM settings").toLongLong(), 0);
    EXPECT_EQ(db.scalar("SELECT value FROM settings WHERE key = 'service_name'").toString(), "Zentaro Service");
    // Blanks, a closing semicolon and comments after the one statement are fine.
    EXPECT_NO_THROW(db.exec("UPDATE settings SET value = 'A' WHERE key = 'service_name';  -- done\n"));
    EXPECT_NO_THROW(db.one("SELECT 1; /* nothing more */"));
    EXPECT_EQ(db.scalar("SELECT value FROM settings WHERE key = 'service_name'").toString(), "A");
}

TEST(DbSafety, WaitsForAnotherConnectionsLockAndSyncsTheFolder) {
    TestDb t;
    DB& db = t.db();
    EXPECT_EQ(db.scalar("PRAGMA busy_timeout").toLongLong(), 5000);
    EXPECT_EQ(db.scalar("PRAGMA synchronous").toLongLong(), 3);  // EXTRA
    EXPECT_EQ(db.scalar("PRAGMA journal_mode").toString(), "delete");

    // A reader holding the file for a moment makes a save wait, not fail.
    OtherConnection other(t.path());
    ASSERT_EQ(other.run("BEGIN EXCLUSIVE"), SQLITE_OK);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.run("COMMIT");
    });
    EXPECT_NO_THROW(db.exec("UPDATE settings SET value = 'B' WHERE key = 'service_name'"));
    release.join();
    EXPECT_EQ(db.scalar("SELECT value FROM settings WHERE key = 'service_name'").toString(), "B");

    // Another writer: a save that reads before it writes waits for it too.
    ASSERT_EQ(other.run("BEGIN IMMEDIATE; UPDATE settings SET value = 'other' WHERE key = 'service_phone'"), SQLITE_OK);
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.run("COMMIT");
    });
    EXPECT_NO_THROW({
        Transaction tx(db);
        const QString name = db.scalar("SELECT value FROM settings WHERE key = 'service_name'").toString();
        db.exec("UPDATE settings SET value = ? WHERE key = 'service_name'", {name + "C"});
        tx.commit();
    });
    commit.join();
    EXPECT_EQ(db.scalar("SELECT value FROM settings WHERE key = 'service_name'").toString(), "BC");
    EXPECT_EQ(db.scalar("SELECT value FROM settings WHERE key = 'service_phone'").toString(), "other");
}

TEST(DbSafety, CommonFailuresAreToldInRussianBeforeSqlitesText) {
    struct Case {
        int code;
        const char* starts;
    };
    const Case cases[] = {{SQLITE_FULL, "На диске нет места"},
                          {SQLITE_READONLY, "База данных открыта только для чтения"},
                          {SQLITE_READONLY_DIRECTORY, "База данных открыта только для чтения"},
                          {SQLITE_BUSY, "База данных занята другой программой"},
                          {SQLITE_LOCKED, "База данных занята другой программой"},
                          {SQLITE_CORRUPT, "Файл базы данных повреждён"},
                          {SQLITE_IOERR_WRITE, "Ошибка чтения или записи файла базы данных"}};
    for (const Case& c : cases) {
        const DbError e(c.code, QString::fromUtf8(sqlite3_errstr(c.code)));
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.starts))) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith("\n" + QString::fromUtf8(sqlite3_errstr(c.code))));
        EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
    }
    // Constraint texts stay SQLite's own: the program recognises them.
    const DbError unique(SQLITE_CONSTRAINT_UNIQUE, QStringLiteral("UNIQUE constraint failed: repairs.ticket_no"));
    EXPECT_EQ(unique.message(), "UNIQUE constraint failed: repairs.ticket_no");
    EXPECT_TRUE(unique.is_unique_violation("repairs.ticket_no"));

    // A real one: the file is locked by another connection for longer than the wait.
    TestDb t;
    OtherConnection other(t.path());
    ASSERT_EQ(other.run("BEGIN EXCLUSIVE"), SQLITE_OK);
    sqlite3_busy_timeout(t->conn(), 50);
    try {
        t->exec("UPDATE settings SET value = 'C' WHERE key = 'service_name'");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith("База данных занята другой программой")) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith("database is locked")) << e.message().toStdString();
    }
    other.run("ROLLBACK");
}

// Another program's file is refused before anything is written to it.
TEST(DbSafety, AForeignDatabaseIsRefusedUntouched) {
    const char* scripts[] = {
        "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes(body) VALUES('x');",
        // its own users table: adopting it would add a column and break the sign-in
        "CREATE TABLE users(id INTEGER PRIMARY KEY, login TEXT, pass TEXT); INSERT INTO users VALUES(1, 'a', 'b');",
        // ours in part only
        "CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT); CREATE TABLE repairs(id INTEGER PRIMARY KEY, "
        "ticket_no TEXT);",
    };
    FixedClock clock;
    for (const char* script : scripts) {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("other.db");
        {
            OtherConnection make(path);
            ASSERT_EQ(make.run(script), SQLITE_OK);
        }
        const QByteArray before = file_bytes(path);
        try {
            DB db(path, InstallSettings::from_build(), clock);
            FAIL() << script;
        } catch (const ForeignDatabaseError& e) {
            EXPECT_EQ(e.message(), "Файл не является базой данных Zentaro CRM: " + path);
        }
        EXPECT_EQ(file_bytes(path), before) << script;
        EXPECT_FALSE(QFile::exists(path + "-journal"));
    }
    // An empty file is set up as a new one.
    QTemporaryDir dir;
    const QString empty = QDir(dir.path()).filePath("empty.db");
    QFile(empty).open(QIODevice::WriteOnly);
    DB db(empty, InstallSettings::from_build(), clock);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM users").toLongLong(), 1);
}

// A permission row of a user deleted with foreign keys off (another tool) does not stop the start.
TEST(DbSafety, AnOrphanPermissionRowDoesNotStopTheStart) {
    TestDb t;
    const qint64 id = make_user(t.db(), "manager", "gone").integer(u"id");
    const qint64 kept = make_user(t.db(), "manager", "kept").integer(u"id");
    t->exec("INSERT INTO user_permissions(user_id, permission, allowed) VALUES(?, 'repairs.view', 1)", {id});
    t->exec("INSERT INTO user_permissions(user_id, permission, allowed) VALUES(?, 'repairs.view', 1)", {kept});
    t->exec("PRAGMA foreign_keys=OFF");
    t->exec("DELETE FROM users WHERE id = ?", {id});
    t->exec("DELETE FROM user_permission_settings");
    ASSERT_NO_THROW(t.reopen());
    EXPECT_EQ(t->scalar("SELECT mode FROM user_permission_settings WHERE user_id = ?", {kept}).toString(), "custom");
    EXPECT_TRUE(t->scalar("SELECT mode FROM user_permission_settings WHERE user_id = ?", {id}).isNull());
}
