// The demo database that scripts/demo opens: made by the benchmark's generator at a tiny size.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app/dashboard_figures.h"
#include "app/startup.h"
#include "common/install_settings.h"
#include "demo_data.h"
#include "store/db.h"
#include "store/sign_in.h"
#include "support/fakes.h"

namespace {

// One fixed moment for both the generator and the program's clock. With two different moments the
// date limits and the dashboard's month would not match the generated orders.
const QDateTime NOW(QDate(2027, 3, 15), QTime(14, 30, 0));

// Read as std::string, so that a failure prints the text.
std::string scalar_text(DB& db, std::string_view sql) { return db.scalar(sql).toString().toStdString(); }

}  // namespace

TEST(DemoDatabase, ForAPersonOpensInTheProgramAndEveryActiveAccountSignsInWithTheDemoPassword) {
    // Declared before the database, so it is destroyed after it: the file is closed by the time
    // its folder is removed.
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("zentaro_crm.db");
    const DemoCounts made = generate_demo_database(path, DEMO_SEED, demo_counts(1000), DemoOptions::for_person(NOW));
    ASSERT_EQ(made.orders, 1000);

    FixedClock clock(NOW);
    const InstallSettings settings = InstallSettings::from_build();
    // Goes through the same open_database() call as a real start, so the generated file must pass
    // as an existing database, without an error or a warning.
    OpenedDatabase opened = open_database(path, settings, clock);
    ASSERT_TRUE(opened.db) << opened.error.toStdString();
    EXPECT_TRUE(opened.warning.isEmpty()) << opened.warning.toStdString();
    DB& db = *opened.db;

    const struct {
        const char* login;
        const char* role;  // empty: refused
    } accounts[] = {{"admin", "admin"},    {"manager1", "manager"}, {"manager3", "manager"},
                    {"master1", "master"}, {"master6", "master"},   {"master7", ""} /* a former technician, blocked */};
    for (const auto& a : accounts) {
        // A refused login gives an empty result, which is turned into an empty string here. One
        // comparison then covers both outcomes: the role must match, or for master7 there must be
        // no user at all.
        const auto user = check_login(db, QString::fromUtf8(a.login), DEMO_PASSWORD);
        EXPECT_EQ(user ? user->text(u"role").toStdString() : std::string(), a.role) << a.login;
    }
    // Checked only when the two passwords differ. If the build's initial password were the demo
    // one, the admin would rightly sign in with it and the check would fail for no reason.
    if (settings.initial_admin_password != DEMO_PASSWORD) {
        EXPECT_FALSE(check_login(db, QStringLiteral("admin"), settings.initial_admin_password))
            << "the installation's password never enters the demo";
    }
    EXPECT_TRUE(is_demo_database(db));
    // Holds even though the demo password is a known one; is_demo_database() above confirms that
    // the file is recognised as a demo.
    EXPECT_FALSE(must_replace_password(db, settings.initial_admin_password, settings))
        << "a demo's known passwords are never asked to be replaced";

    // The orders run up to the demo's "now" and nothing is dated after it.
    const std::string now = NOW.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    // Dates are compared as text. With year first and fixed-width parts, text order is time order,
    // and a bare date such as 2027-03-15 sorts before 2027-03-15 14:30:00, so values without a
    // time also fit the limit.
    EXPECT_LE(scalar_text(db, "SELECT MAX(received_at) FROM repairs"), now);
    // The newest order must be at most ten days old, here from 2027-03-05 14:30:00 on. This also
    // fails when there are no orders, since the empty text of a NULL maximum sorts before any
    // date.
    EXPECT_GE(scalar_text(db, "SELECT MAX(received_at) FROM repairs"),
              NOW.addDays(-10).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
    for (const std::string_view sql : {"SELECT MAX(completed_at) FROM repairs", "SELECT MAX(issued_at) FROM repairs",
                                       "SELECT MAX(changed_at) FROM status_history", "SELECT MAX(created_at) FROM cash",
                                       "SELECT MAX(payout_date) FROM master_payouts"})
        EXPECT_LE(scalar_text(db, sql), now) << sql;

    // The dashboard opens on the month: orders still open and orders handed over and paid.
    const DashboardFigures month = DashboardFigures::compute(db, clock, QStringLiteral("Месяц"));
    EXPECT_GT(month.open, 0);
    // Strictly greater, so the month must also hold orders that are no longer open.
    EXPECT_GT(month.total, month.open);
    EXPECT_GT(month.revenue, 0);
    EXPECT_GT(month.expenses, 0);

    // What the other pages show is there.
    for (const std::string_view sql :
         {"SELECT COUNT(*) FROM customers", "SELECT COUNT(*) FROM inventory",
          "SELECT COUNT(*) FROM repairs WHERE status NOT IN ('Выдан', 'Отказ / без ремонта')",
          "SELECT COUNT(*) FROM repair_items WHERE item_type = 'part'",
          "SELECT COUNT(*) FROM repair_items WHERE master_id IS NOT NULL",
          "SELECT COUNT(*) FROM cash WHERE kind = 'Доход'", "SELECT COUNT(*) FROM cash WHERE kind = 'Расход'",
          "SELECT COUNT(*) FROM master_payouts", "SELECT COUNT(*) FROM users WHERE phone <> ''",
          "SELECT COUNT(*) FROM device_models m JOIN device_types t ON t.id = m.device_type_id "
          "WHERE t.name = 'Смартфон' AND m.model = 'Redmi Note 12'",
          "SELECT COUNT(*) FROM settings WHERE key = 'service_phone' AND value <> ''"})
        EXPECT_GT(db.scalar(sql).toLongLong(), 0) << sql;
    // source_id of a part line is the id of its inventory row. The query counts lines whose name
    // differs from that row's name, and none may.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM repair_items i WHERE item_type = 'part' AND name <> "
                        "(SELECT name FROM inventory WHERE id = i.source_id)")
                  .toLongLong(),
              0)
        << "a part line bears its stock item's name";
    // Issues, services and parts fit the order's device.
    for (const std::string_view sql :
         {"SELECT COUNT(*) FROM repairs WHERE issue LIKE 'Приставка%' AND device_type <> 'Игровая приставка'",
          "SELECT COUNT(*) FROM repairs WHERE issue = 'Не видит SIM-карту' AND device_type NOT IN ('Смартфон', "
          "'Планшет')",
          "SELECT COUNT(*) FROM repair_items i JOIN repairs r ON r.id = i.repair_id "
          "WHERE i.name = 'Установка ОС' AND r.device_type IN ('Смартфон', 'Игровая приставка', 'Другое')",
          "SELECT COUNT(*) FROM repair_items i JOIN repairs r ON r.id = i.repair_id "
          "WHERE i.item_type = 'part' AND instr(i.name, r.model) = 0",
          "SELECT COUNT(*) FROM inventory WHERE name LIKE 'Клавиатура%' AND category <> 'Прочее'"})
        EXPECT_EQ(db.scalar(sql).toLongLong(), 0) << sql;
}

// The counterpart of the test above: without DemoOptions the generator leaves the accounts in the
// form the benchmark signs in with.
TEST(DemoDatabase, TheBenchmarksAccountsStayAsTheyWere) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("bench.db");
    // No options are passed, so what is checked below is the generator's default behaviour.
    generate_demo_database(path, DEMO_SEED, demo_counts(120));
    FixedClock clock;
    const InstallSettings settings = InstallSettings::from_build();
    DB db(path, settings, clock);
    // Here the admin's password is the installation's initial one, and manager1 does not accept
    // the demo password. The two kinds of database must not swap credentials.
    EXPECT_TRUE(check_login(db, QStringLiteral("admin"), settings.initial_admin_password));
    EXPECT_FALSE(check_login(db, QStringLiteral("manager1"), DEMO_PASSWORD));
    // The admin has just signed in with the initial password, yet no replacement is asked for, so
    // a benchmark run is not stopped by that question.
    EXPECT_FALSE(must_replace_password(db, settings.initial_admin_password, settings));
}
