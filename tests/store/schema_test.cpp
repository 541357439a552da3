/*
 * Checks what opening a database leaves in its file: the tables, columns and seed rows of a new
 * one, the additions made to an older one, and what a later opening restores or leaves alone. Most
 * tests start from a TestDb, change rows with plain SQL, call reopen() and read the result back.
 * The tests for an older and a damaged file write that file themselves first, since its state has
 * to exist before DB is constructed. One list of added columns serves both new and upgraded files,
 * so the two are held to the same column shapes.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <QDir>
#include <QTemporaryDir>

#include "support/test_db.h"

namespace {

// The table name is joined into the text because SQL cannot bind a name as a parameter; callers
// pass literals.
qint64 count(DB& db, const char* table) { return db.scalar(std::string("SELECT COUNT(*) FROM ") + table).toLongLong(); }

// The names come in table order, which is what lets the tests speak of the last column or the last
// three.
QStringList columns(DB& db, const char* table) {
    QStringList out;
    for (const Row& r : db.all(std::string("PRAGMA table_info(") + table + ")")) out << r.text(u"name");
    return out;
}

// Gives one line per row, such as "settings:key|value|". The sqlite_sequence table is read too, so
// a moved id counter also makes two dumps differ. ORDER BY 1, 2 needs at least two columns in each
// table, as SQLite refuses a position beyond the result.
QString dump(DB& db) {
    // Every row of every table, in a fixed order: equal dumps mean nothing changed.
    QString out;
    for (const Row& t : db.all("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        const QString name = t.text(u"name");
        // Kept in a named variable because the string_view passed to all() only points into these
        // bytes.
        const QByteArray sql = ("SELECT * FROM \"" + name + "\" ORDER BY 1, 2").toUtf8();
        for (const Row& r : db.all(std::string_view(sql.constData(), size_t(sql.size())))) {
            out += name + ':';
            for (int i = 0; i < r.size(); ++i) out += r.at(i).toString() + '|';
            out += '\n';
        }
    }
    return out;
}

// What PRAGMA table_info says of one column: type, not null, default as written in the schema.
struct ColumnShape {
    const char* table;
    const char* column;
    const char* type;
    bool notnull;
    // The text is the SQL expression itself, so a text default keeps its quotes: "''" means an
    // empty string as the default, which is different from nullptr.
    const char* dflt;  // nullptr: no default
};

// The columns an upgrade adds, as a new file has them too.
const ColumnShape ADDED_COLUMNS[] = {
    {"inventory", "min_qty", "REAL", true, "0"},
    {"repairs", "discount", "REAL", true, "0"},
    {"repairs", "prepayment", "REAL", true, "0"},
    {"repairs", "payment_method", "TEXT", false, "'Не выбран'"},
    {"repair_media", "comment", "TEXT", false, "''"},
    {"cash", "payment_method", "TEXT", false, "'Не выбран'"},
    {"repair_items", "master_id", "INTEGER", false, nullptr},
    {"repair_items", "master_pay", "REAL", true, "0"},
    {"users", "master_percent", "REAL", true, "0"},
};

// The shape of every added column; a column missing or shaped otherwise fails the test.
void expect_added_columns(DB& db, const char* file) {
    for (const ColumnShape& c : ADDED_COLUMNS) {
        const std::optional<Row> info =
            db.one(std::string("SELECT type, \"notnull\", dflt_value FROM pragma_table_info('") + c.table +
                       "') WHERE name = ?",
                   {QString::fromLatin1(c.column)});
        // A failed ASSERT returns from this function, so info is only dereferenced when the column
        // exists. The columns after a missing one are then not checked, and the calling test goes
        // on.
        ASSERT_TRUE(info) << file << ": " << c.table << "." << c.column;
        EXPECT_EQ(info->text(u"type"), QString::fromLatin1(c.type)) << file << ": " << c.table << "." << c.column;
        EXPECT_EQ(info->integer(u"notnull"), c.notnull ? 1 : 0) << file << ": " << c.table << "." << c.column;
        if (c.dflt)
            EXPECT_EQ(info->text(u"dflt_value"), QString::fromUtf8(c.dflt))
                << file << ": " << c.table << "." << c.column;
        else
            EXPECT_TRUE(info->is_null(u"dflt_value")) << file << ": " << c.table << "." << c.column;
    }
}

}  // namespace

// Fixes the whole content of a fresh file: adding a table, a setting or a seed row means changing
// the expectations here as well.
TEST(Schema, NewFileHasExactlyTheSeed) {
    TestDb t;
    DB& db = t.db();
    const QStringList expected_tables = {"users", "customers", "repairs", "status_history", "inventory", "cash",
                                         "settings", "device_types", "device_models", "issue_templates",
                                         "user_permissions", "user_permission_settings", "services", "repair_items",
                                         "repair_media", "inventory_moves", "master_payouts", "audit_log",
                                         // the till's closes, the warranty repairs' links
                                         "cash_closes", "warranty_repairs",
                                         // the running totals of the pay page and the dashboard
                                         "pay_totals", "assignment_totals", "order_day_totals",
                                         "running_totals_state",
                                         // the search index, kept by the connection itself
                                         "search_orders", "search_customers"};
    QStringList tables;
    // SQLite makes sqlite_sequence itself for AUTOINCREMENT, so it is left out. Ordering by rowid
    // gives the order of creation, which means the expected list checks the order of the tables
    // and not only their names.
    for (const Row& r : db.all("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                               "ORDER BY rowid"))
        tables << r.text(u"name");
    EXPECT_EQ(tables, expected_tables);

    const auto admin = db.all("SELECT * FROM users");
    ASSERT_EQ(admin.size(), 1u);
    EXPECT_EQ(admin[0].text(u"username"), "admin");
    EXPECT_EQ(admin[0].text(u"full_name"), "Администратор");
    EXPECT_EQ(admin[0].text(u"role"), "admin");
    EXPECT_EQ(admin[0].integer(u"active"), 1);
    EXPECT_EQ(admin[0].real(u"master_percent"), 0.0);
    // Only the lengths of salt and hash are compared, so the test does not depend on their values.
    EXPECT_EQ(admin[0].text(u"password_salt").size(), 32);
    EXPECT_EQ(admin[0].text(u"password_hash").size(), 64);
    // An exact time can be expected because the stamp comes from the test's clock, not from the
    // machine's.
    EXPECT_EQ(admin[0].text(u"created_at"), "2026-12-20 10:30:00");

    QStringList keys;
    for (const Row& r : db.all("SELECT key FROM settings ORDER BY rowid")) keys << r.text(u"key");
    EXPECT_EQ(keys, QStringList({"service_name", "service_phone", "service_address", "service_currency",
                                 "receipt_template", "act_template"}));
    EXPECT_EQ(db.scalar("SELECT value FROM settings WHERE key = 'service_currency'").toString(), "₽");

    const auto services = db.all("SELECT id, name, category, price, warranty_days, active FROM services ORDER BY id");
    ASSERT_EQ(services.size(), 4u);
    EXPECT_EQ(services[0].integer(u"id"), 1);
    EXPECT_EQ(services[3].integer(u"id"), 4);
    EXPECT_EQ(services[1].text(u"name"), "Чистка системы охлаждения");
    EXPECT_EQ(services[1].real(u"price"), 1500.0);
    EXPECT_EQ(services[2].integer(u"warranty_days"), 14);

    QStringList types;
    for (const Row& r : db.all("SELECT name, sort_order FROM device_types ORDER BY sort_order")) {
        // The size before the append is the index of this row, so sort_order has to run 0, 1, 2 up
        // to 6 without a gap or a repeat.
        EXPECT_EQ(r.integer(u"sort_order"), types.size());
        types << r.text(u"name");
    }
    EXPECT_EQ(types,
              QStringList({"Ноутбук", "Компьютер", "Смартфон", "Планшет", "Игровая приставка", "Моноблок", "Другое"}));
    EXPECT_EQ(count(db, "device_models"), 9);
    EXPECT_EQ(count(db, "issue_templates"), 6);
    // Going through the type's name proves that the models are tied to the right type: 4 of the 9
    // belong to this one.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM device_models m JOIN device_types t ON t.id = m.device_type_id "
                        "WHERE t.name = 'Ноутбук'")
                  .toLongLong(),
              4);
    EXPECT_EQ(count(db, "user_permission_settings"), 0);
    // SQLite keeps this switch per connection and normally starts with it off, so a 1 shows that
    // opening turned it on. The removal of models and templates together with their type depends
    // on it.
    EXPECT_EQ(db.scalar("PRAGMA foreign_keys").toLongLong(), 1);
}

// ALTER TABLE ADD COLUMN can only append, so a new file lists these columns at the end to match an
// upgraded one.
TEST(Schema, NewFileColumnOrderPutsUpgradedColumnsLast) {
    TestDb t;
    EXPECT_EQ(columns(t.db(), "inventory").last(), "min_qty");
    EXPECT_EQ(columns(t.db(), "repairs").mid(columns(t.db(), "repairs").size() - 3),
              QStringList({"discount", "prepayment", "payment_method"}));
    EXPECT_EQ(columns(t.db(), "repair_items").mid(columns(t.db(), "repair_items").size() - 2),
              QStringList({"master_id", "master_pay"}));
    EXPECT_EQ(columns(t.db(), "users").last(), "master_percent");
    // The exception to the order: in a new file comment stands before created_at, while an
    // upgraded file has it last. Code that reads this table by position would see the two
    // differently.
    EXPECT_EQ(columns(t.db(), "repair_media"),
              QStringList({"id", "repair_id", "file_path", "file_name", "media_type", "comment", "created_at"}));
    EXPECT_EQ(columns(t.db(), "cash").last(), "payment_method");
    expect_added_columns(t.db(), "new file");
}

TEST(Schema, ReopeningChangesNothing) {
    TestDb t;
    const QString before = dump(t.db());
    // With the clock moved on, a stamp written again at opening would show up as a difference
    // between the dumps.
    t.clock.advance(3600);
    t.reopen();
    EXPECT_EQ(dump(t.db()), before);
}

// Builds an old file with the plain SQLite API, then lets DB open it and add what is absent. The
// rows were stored before the new columns existed, so the values read from those columns are the
// defaults of the upgrade.
TEST(Schema, OlderFileGetsTheAddedColumnsWithDefaults) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("old.db");
    {
        // The tables as an older version wrote them, before the added columns.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        // Users, inventory, repair_items, repairs and cash get one row each, so that a default can
        // be read back from an existing row. Tables such as services are left out on purpose of
        // the checks below, which expect them to be created.
        const char* script = R"SQL(
            CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, full_name TEXT NOT NULL,
              username TEXT NOT NULL UNIQUE, phone TEXT DEFAULT '', role TEXT NOT NULL, password_salt TEXT NOT NULL,
              password_hash TEXT NOT NULL, active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL);
            INSERT INTO users(full_name, username, role, password_salt, password_hash, created_at)
              VALUES('Мастер', 'm', 'master', '', '', 'x');
            CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
            CREATE TABLE inventory (id INTEGER PRIMARY KEY AUTOINCREMENT, sku TEXT DEFAULT '',
              name TEXT NOT NULL, category TEXT DEFAULT '', qty REAL NOT NULL DEFAULT 0,
              purchase_price REAL NOT NULL DEFAULT 0, sale_price REAL NOT NULL DEFAULT 0, supplier TEXT DEFAULT '',
              notes TEXT DEFAULT '', updated_at TEXT NOT NULL);
            INSERT INTO inventory(name, qty, updated_at) VALUES('Термопаста', 3, '2024-01-01 10:00:00');
            CREATE TABLE repair_items (id INTEGER PRIMARY KEY AUTOINCREMENT,
              repair_id INTEGER NOT NULL, item_type TEXT NOT NULL, source_id INTEGER, name TEXT NOT NULL,
              qty REAL NOT NULL DEFAULT 1, unit_price REAL NOT NULL DEFAULT 0, unit_cost REAL NOT NULL DEFAULT 0,
              warranty_days INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
            INSERT INTO repair_items(repair_id, item_type, name, created_at) VALUES(1, 'service', 'X', 'now');
            CREATE TABLE repairs (id INTEGER PRIMARY KEY AUTOINCREMENT,
              ticket_no TEXT NOT NULL UNIQUE, customer_id INTEGER NOT NULL, device_type TEXT NOT NULL,
              model TEXT DEFAULT '', issue TEXT NOT NULL, assigned_master_id INTEGER, manager_id INTEGER, status TEXT NOT NULL, received_at TEXT NOT NULL, created_at TEXT NOT NULL,
              updated_at TEXT NOT NULL);
            INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, updated_at)
              VALUES('ZT-0001', 1, 'Ноутбук', 'x', 'Новый', '2024-01-01', 'n', 'n');
            CREATE TABLE repair_media (id INTEGER PRIMARY KEY AUTOINCREMENT, repair_id INTEGER NOT NULL,
              file_path TEXT NOT NULL, file_name TEXT NOT NULL, media_type TEXT NOT NULL, created_at TEXT NOT NULL);
            CREATE TABLE cash (id INTEGER PRIMARY KEY AUTOINCREMENT, entry_date TEXT NOT NULL, kind TEXT NOT NULL,
              category TEXT NOT NULL, amount REAL NOT NULL, repair_id INTEGER, comment TEXT DEFAULT '',
              created_by INTEGER, created_at TEXT NOT NULL);
            INSERT INTO cash(entry_date, kind, category, amount, created_at) VALUES('2024-01-01', 'Доход', 'x', 1, 'x');
        )SQL";
        ASSERT_EQ(sqlite3_exec(raw, script, nullptr, nullptr, nullptr), SQLITE_OK);
        // The raw connection is closed before DB opens the same path, so the upgrade runs with no
        // other connection on the file.
        sqlite3_close(raw);
    }
    FixedClock clock;
    DB db(path, InstallSettings::from_build(), clock);
    EXPECT_EQ(columns(db, "inventory").last(), "min_qty");
    EXPECT_EQ(db.scalar("SELECT min_qty FROM inventory").toDouble(), 0.0);
    const auto r = db.one("SELECT discount, prepayment, payment_method FROM repairs");
    EXPECT_EQ(r->real(u"discount"), 0.0);
    EXPECT_EQ(r->real(u"prepayment"), 0.0);
    EXPECT_EQ(r->text(u"payment_method"), "Не выбран");
    const auto item = db.one("SELECT master_id, master_pay FROM repair_items");
    // This column has no default, so the existing row reads NULL and not 0.
    EXPECT_TRUE(item->is_null(u"master_id"));
    EXPECT_EQ(item->real(u"master_pay"), 0.0);
    EXPECT_EQ(db.scalar("SELECT master_percent FROM users").toDouble(), 0.0);
    // The only user in the old file is a master. Any row in users is enough to hold back the
    // administrator, whatever its role.
    EXPECT_EQ(count(db, "users"), 1) << "a file with users gets no administrator";
    EXPECT_EQ(db.scalar("SELECT payment_method FROM cash").toString(), "Не выбран");
    // Appended by the upgrade, so it comes after created_at here.
    EXPECT_EQ(columns(db, "repair_media").last(), "comment");
    // The old file had no services table, so it is created and then seeded as in a new file.
    EXPECT_EQ(count(db, "services"), 4);
    // The tables of later features are created in the older file.
    EXPECT_EQ(count(db, "cash_closes"), 0);
    EXPECT_EQ(count(db, "warranty_repairs"), 0);
    expect_added_columns(db, "upgraded file");
}

// Shows two kinds of guard. Users, services and device types are seeded only when their table has
// no rows, while settings are filled in key by key: a deleted key returns with its default and a
// changed value stays.
TEST(Schema, GuardedSeedsComeBackOnlyWhenTheirTableIsEmpty) {
    TestDb t;
    DB& db = t.db();
    db.exec("UPDATE users SET active = 0");
    db.exec("DELETE FROM services");
    // Models and templates are not deleted by name here; the next two counts show that they go
    // with their types.
    db.exec("DELETE FROM device_types");
    db.exec("DELETE FROM settings WHERE key = 'service_name'");
    db.exec("UPDATE settings SET value = 'руб.' WHERE key = 'service_currency'");
    EXPECT_EQ(count(db, "device_models"), 0) << "deleting a type removes its models";
    EXPECT_EQ(count(db, "issue_templates"), 0) << "and its templates";
    t.reopen();
    DB& again = t.db();
    EXPECT_EQ(count(again, "users"), 1) << "only blocked users: no new administrator";
    EXPECT_EQ(again.scalar("SELECT COUNT(*) FROM users WHERE active = 1").toLongLong(), 0);
    EXPECT_EQ(count(again, "services"), 4);
    // The counter of the table remembers ids 1 to 4 after the delete, so the four new rows get 5
    // to 8.
    EXPECT_EQ(again.scalar("SELECT MIN(id) FROM services").toLongLong(), 5) << "ids are never reused";
    EXPECT_EQ(count(again, "device_types"), 7);
    // Models and templates come back because the types were seeded again, not because their own
    // tables were empty.
    EXPECT_EQ(count(again, "device_models"), 9);
    EXPECT_EQ(count(again, "issue_templates"), 6);
    EXPECT_EQ(again.scalar("SELECT value FROM settings WHERE key = 'service_name'").toString(), "Zentaro Service");
    EXPECT_EQ(again.scalar("SELECT value FROM settings WHERE key = 'service_currency'").toString(), "руб.");
}

// The counterpart of the test above: the types are still there, so an empty device_models is taken
// as it is and stays empty.
TEST(Schema, TypesWithoutModelsGetNoModels) {
    TestDb t;
    t->exec("DELETE FROM device_models");
    t.reopen();
    EXPECT_EQ(count(t.db(), "device_models"), 0);
}

// User a has permission rows but no mode, and opening adds the mode custom. User b has rows as
// well, but a mode is already stored and must not be overwritten.
TEST(Schema, PermissionModeCustomForUsersWithRows) {
    TestDb t;
    DB& db = t.db();
    const auto a = make_user(db, "manager", "a");
    const auto b = make_user(db, "master", "b");
    db.exec("INSERT INTO user_permissions(user_id, permission, allowed) VALUES(?, 'cash.view', 1), (?, 'cash.edit', 0)",
            {a.integer(u"id"), a.integer(u"id")});
    db.exec("INSERT INTO user_permissions(user_id, permission, allowed) VALUES(?, 'cash.view', 1)", {b.integer(u"id")});
    db.exec("INSERT INTO user_permission_settings(user_id, mode, updated_at) VALUES(?, 'role', 'x')",
            {b.integer(u"id")});
    t.reopen();
    EXPECT_EQ(t->scalar("SELECT mode FROM user_permission_settings WHERE user_id = ?", {a.integer(u"id")}).toString(),
              "custom");
    EXPECT_EQ(t->scalar("SELECT mode FROM user_permission_settings WHERE user_id = ?", {b.integer(u"id")}).toString(),
              "role");
    // The two permission rows of a lead to a single mode row, so the total is one for a and one
    // for b.
    EXPECT_EQ(count(t.db(), "user_permission_settings"), 2);
}

// The constructor itself must throw, and the bytes are read again afterwards to prove that the
// file was neither replaced nor written to.
TEST(Schema, DamagedFileFailsToOpenAndIsLeftAsItWas) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("broken.db");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A run of one letter lacks the header text that every SQLite database starts with, so SQLite
    // does not accept it as a database.
    f.write(QByteArray(4096, 'x'));
    // Closing flushes the buffered bytes to disk before DB reads the file.
    f.close();
    FixedClock clock;
    EXPECT_THROW(DB(path, InstallSettings::from_build(), clock), DbError);
    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), QByteArray(4096, 'x'));
}
