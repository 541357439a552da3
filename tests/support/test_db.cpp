/*
 * Builds the database most tests work on, plus helpers that put accounts and permissions into it.
 * The constructor picks the engine from the environment, and from then on a non-empty
 * server_database_ marks the server case for open() and the destructor. The helpers work through
 * DB, so they serve both engines.
 */
#include "test_db.h"

#include <QDir>

#include "common/install_settings.h"
#include "engine_db.h"
#include "store/passwords.h"

TestDb::TestDb() : path_(QDir(dir_.path()).filePath(QStringLiteral("zentaro_crm.db"))) {
    if (qEnvironmentVariable("ZENTARO_TEST_ENGINE") == QLatin1String("postgres")) {
        const auto server = create_test_server_database(&server_database_);
        // Replaces the SQLite path, so path_ now holds a connection string.
        path_ = server.conninfo;
    }
    db_ = open();
}

TestDb::~TestDb() {
    // The connection closes before its database is dropped.
    db_.reset();
    if (!server_database_.isEmpty()) drop_test_server_database(server_database_);
}

std::unique_ptr<DB> TestDb::open() {
    if (!server_database_.isEmpty())
        return std::make_unique<DB>(ServerAddress{path_}, InstallSettings::from_build(), clock);
    return std::make_unique<DB>(path_, InstallSettings::from_build(), clock);
}

void TestDb::reopen() {
    db_.reset();
    db_ = open();
}

UserRecord make_user(DB& db, const QString& role, const QString& username, const QString& full_name) {
    // The accounts share one salt and hash, as they share TEST_PASSWORD.
    static const auto hashed = hash_password(TEST_PASSWORD);
    const auto r = db.exec(
        "INSERT INTO users(full_name, username, role, password_salt, password_hash, active, created_at) "
        "VALUES(?, ?, ?, ?, ?, 1, '2026-01-01 09:00:00')",
        {full_name.isEmpty() ? username : full_name, username, role, hashed.first, hashed.second});
    // Read back so that the record also holds columns the INSERT did not set.
    return *db.one("SELECT * FROM users WHERE id = ?", {r.last_insert_id});
}

UserRecord admin_user(DB& db) { return *db.one("SELECT * FROM users WHERE username = 'admin'"); }

void set_custom_permissions(DB& db, qint64 user_id, const QStringList& allowed) {
    db.exec("INSERT OR REPLACE INTO user_permission_settings(user_id, mode, updated_at) VALUES(?, 'custom', '')",
            {user_id});
    // Clears keys from an earlier call; an empty list leaves the user in custom mode with no rows
    // here.
    db.exec("DELETE FROM user_permissions WHERE user_id = ?", {user_id});
    for (const QString& key : allowed)
        db.exec("INSERT INTO user_permissions(user_id, permission, allowed) VALUES(?, ?, 1)", {user_id, key});
}
