// The statement texts as the server connection sends them.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/install_settings.h"
#include "store/db.h"
#include "store/pg_connection.h"
#include "support/fakes.h"

// Each case pairs a SQLite statement with the text for the server and the number of its
// parameters. A plain insert gets RETURNING id so that the new id comes back, but not for
// settings, which is keyed by its key. OR IGNORE turns into ON CONFLICT DO NOTHING, with RETURNING
// after it. OR REPLACE turns into an update of each listed column and needs the table's key for
// that.
TEST(ServerSql, StatementsAreTranslatedOnceIntoTheServersWords) {
    struct Case {
        const char* sqlite;
        const char* server;
        int params;
    };
    const Case cases[] = {
        {"SELECT * FROM repairs WHERE id = ? AND status = ?", "SELECT * FROM repairs WHERE id = $1 AND status = $2", 2},
        // Not a value inside texts, quoted names or comments.
        {"SELECT '?', \"a?\" FROM t WHERE x = ? -- why?\n", "SELECT '?', \"a?\" FROM t WHERE x = $1 -- why?\n", 1},
        {"INSERT INTO customers(full_name) VALUES(?)", "INSERT INTO customers(full_name) VALUES($1) RETURNING id", 1},
        {"INSERT INTO settings(key, value) VALUES(?, ?)", "INSERT INTO settings(key, value) VALUES($1, $2)", 2},
        {"INSERT OR IGNORE INTO settings(key, value) VALUES(?, ?)",
         "INSERT INTO settings(key, value) VALUES($1, $2) ON CONFLICT DO NOTHING", 2},
        {"INSERT OR IGNORE INTO device_models(device_type_id, brand, model) VALUES(?, ?, ?)",
         "INSERT INTO device_models(device_type_id, brand, model) VALUES($1, $2, $3) ON CONFLICT DO NOTHING "
         "RETURNING id",
         3},
        {"INSERT OR REPLACE INTO user_permission_settings(user_id, mode, updated_at) VALUES(?, 'custom', '')",
         "INSERT INTO user_permission_settings(user_id, mode, updated_at) VALUES($1, 'custom', '') ON CONFLICT "
         "(user_id) DO UPDATE SET user_id = EXCLUDED.user_id, mode = EXCLUDED.mode, updated_at = EXCLUDED.updated_at",
         1},
        // A table whose key is not known keeps the words, for the server to refuse.
        {"INSERT OR REPLACE INTO cash(amount) VALUES(?)", "INSERT OR REPLACE INTO cash(amount) VALUES($1)", 1},
        {"UPDATE repairs SET status = ? WHERE id = ?", "UPDATE repairs SET status = $1 WHERE id = $2", 2},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a count that was not written fails the test.
        int params = -1;
        EXPECT_EQ(translate_for_server(c.sqlite, &params), c.server) << c.sqlite;
        EXPECT_EQ(params, c.params) << c.sqlite;
    }
}

// Blanks in front and small letters do not matter, and a statement that only reads gives an empty
// name.
TEST(ServerSql, TheTableAStatementWritesIsNamed) {
    EXPECT_EQ(PgConnection::written_table("INSERT INTO repairs(ticket_no) VALUES(?)"), "repairs");
    EXPECT_EQ(PgConnection::written_table("  insert or ignore into settings(key) VALUES(?)"), "settings");
    EXPECT_EQ(PgConnection::written_table("UPDATE customers SET notes = ''"), "customers");
    EXPECT_EQ(PgConnection::written_table("DELETE FROM cash WHERE id = ?"), "cash");
    EXPECT_EQ(PgConnection::written_table("SELECT * FROM repairs"), "");
}

TEST(ServerSql, AServerThatCannotBeReachedIsSaidInRussianThenInTheServersWords) {
    // The PostgreSQL client library takes a host that begins with a slash as a directory of Unix
    // sockets. This one is empty, so connecting fails without any network.
    QTemporaryDir nowhere;
    FixedClock clock;
    try {
        DB db(ServerAddress{QStringLiteral("host=%1 dbname=shop user=zentaro connect_timeout=2").arg(nowhere.path())},
              InstallSettings::from_build(), clock);
        // Reached only if the constructor did not throw.
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith("Нет связи с сервером базы данных: действие не выполнено.\n"))
            << e.message().toStdString();
        // Despite its name, sqlite_text() carries the database client's own message here, which
        // mentions the directory.
        EXPECT_TRUE(e.sqlite_text().contains(nowhere.path())) << e.sqlite_text().toStdString();
        EXPECT_EQ(e.sqlstate(), "08001");
        EXPECT_FALSE(e.is_retryable());
    }
}
