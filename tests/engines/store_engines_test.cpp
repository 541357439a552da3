// The store on both engines: the same statements, the same values back, the same schema.
#include <gtest/gtest.h>

#include <QSet>
#include <thread>

#include "store/tickets.h"
#include "support/engine_db.h"

namespace {

// The TEST_P bodies below work through this fixture: db() is the main connection, fx() reopens it
// or hands out further ones. The StoreOnTheServer tests are plain TESTs instead, since they build
// their EngineDb themselves and skip when no server answers.
class Store : public OnBothEngines {};
ON_BOTH_ENGINES(Store);

// Returns the new row's id, which add_order needs as its foreign key. Name and phone are the same
// on each call, so a test may add several customers without a clash.
qint64 add_customer(DB& db) {
    return db.exec("INSERT INTO customers(full_name, phone, created_at) VALUES('К', '1', 'x')").last_insert_id;
}

// The ticket is bound as given, neither checked nor folded, so tests can store odd spellings.
// Columns such as priority, final_cost and brand are left out on purpose:
// SameTablesAndColumnsAsTheFile reads their schema defaults back from an order made here.
qint64 add_order(DB& db, const QString& ticket, qint64 customer) {
    return db
        .exec(
            "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
            "updated_at) VALUES(?, ?, 'Ноутбук', 'x', 'Новый', 'x', 'x', 'x')",
            {ticket, customer})
        .last_insert_id;
}

}  // namespace

TEST_P(Store, ExecCommitsAtOnceOutsideATransactionAndJoinsOneInside) {
    db().exec("INSERT INTO settings(key, value) VALUES('a', '1')");
    {
        // Leaving the scope without commit() undoes a Transaction. The inner one drops only its
        // own 'c', while 'b', written before it, still goes in with outer.commit(). 'd' is lost
        // with its whole transaction, which leaves 'a' and 'b'.
        Transaction outer(db());
        db().exec("INSERT INTO settings(key, value) VALUES('b', '2')");
        {
            Transaction inner(db());
            db().exec("INSERT INTO settings(key, value) VALUES('c', '3')");
        }
        outer.commit();
    }
    {
        Transaction dropped(db());
        db().exec("INSERT INTO settings(key, value) VALUES('d', '4')");
    }
    QStringList keys;
    for (const Row& r : db().all("SELECT key FROM settings WHERE key IN ('a', 'b', 'c', 'd') ORDER BY key"))
        keys << r.text(u"key");
    EXPECT_EQ(keys, QStringList({"a", "b"}));
    EXPECT_EQ(db().transaction_depth(), 0);
}

TEST_P(Store, ErrorsAreDbErrorsAndNameTheUniqueColumns) {
    try {
        // This name is among the preset device types, so the insert collides without any
        // preparation.
        db().exec("INSERT INTO device_types(name) VALUES('Ноутбук')");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.is_constraint());
        EXPECT_TRUE(e.is_unique_violation("device_types.name"));
        // The match is on table and column together; the bare table name must not count as a hit.
        EXPECT_FALSE(e.is_unique_violation("device_types"));
        EXPECT_FALSE(e.is_retryable());
    }
    const qint64 customer = add_customer(db());
    add_order(db(), "ZT-0001", customer);
    try {
        add_order(db(), "ZT-0001", customer);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.is_unique_violation("repairs.ticket_no")) << e.message().toStdString();
    }
    // One placeholder gets two values here, and the next statement reads a table that does not
    // exist. Both have to surface as DbError, and the depth check at the end shows that no failed
    // statement leaves a transaction open.
    EXPECT_THROW(db().exec("INSERT INTO repairs(ticket_no) VALUES(?)", {QStringLiteral("x"), 1}), DbError);
    EXPECT_THROW(db().one("SELECT * FROM no_such_table"), DbError);
    EXPECT_THROW(db().exec("DELETE FROM customers WHERE id = ?", {customer}), DbError);  // an order refers to it
    EXPECT_EQ(db().transaction_depth(), 0);
}

TEST_P(Store, ValuesComeBackWithTheSameTypesAndMoneyAsTheSameNumbers) {
    // PostgreSQL types the bare literal 1 as a 32-bit integer and 2.5 as numeric, so the store has
    // to bring them to the same 64-bit integer and double that the file engine gives.
    const auto r = db().one("SELECT 1 AS i, 2.5 AS r, 'ё' AS s, NULL AS n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->at(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(r->integer(u"i"), 1);
    EXPECT_EQ(r->real(u"r"), 2.5);
    EXPECT_EQ(r->text(u"s"), "ё");
    EXPECT_TRUE(r->is_null(u"n"));
    EXPECT_FALSE(db().one("SELECT 1 WHERE 1 = 0"));

    // Most decimal fractions have no exact binary form, so these catch rounding on the way in or
    // out. For example 0.1 + 0.2 is 0.30000000000000004: written with 15 digits it would come back
    // equal to the 0.3 earlier in the list.
    const double amounts[] = {0.1, 0.3, 1234.56, 0.125, 100000000.01, 1e15, 1e-4, -17.5, 0.1 + 0.2};
    for (const double a : amounts)
        db().exec(
            "INSERT INTO cash(entry_date, kind, category, amount, created_at) VALUES('2026-12-20', 'Приход', 'к', ?, "
            "'2026-12-20 10:30:00')",
            {a});
    // Ordering by id gives the order of insertion, which lets rows[i] be compared with amounts[i].
    // The size is asserted first because the loop indexes both.
    const std::vector<Row> rows = db().all("SELECT amount, repair_id, entry_date FROM cash ORDER BY id");
    ASSERT_EQ(rows.size(), std::size(amounts));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].at(0).typeId(), QMetaType::Double);
        EXPECT_EQ(rows[i].real(u"amount"), amounts[i]);  // bit for bit
        EXPECT_TRUE(rows[i].is_null(u"repair_id"));
        EXPECT_EQ(rows[i].text(u"entry_date"), "2026-12-20");
    }
    const auto count = db().one("SELECT COUNT(*) AS n, MAX(id) AS top FROM cash");
    EXPECT_EQ(count->at(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(count->integer(u"n"), qint64(std::size(amounts)));
}

TEST_P(Store, TheNewIdOfAnInsertAndTheRowsChanged) {
    const qint64 a = add_customer(db());
    const qint64 b = add_customer(db());
    EXPECT_GT(a, 0);
    // The second id follows the first directly, and the query after it proves that the number
    // returned is really the id of a stored row.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM customers WHERE id = ?", {b}).toLongLong(), 1);
    EXPECT_EQ(db().exec("UPDATE customers SET notes = 'н' WHERE id IN (?, ?)", {a, b}).changes, 2);
    // A table keyed otherwise: no id, and an ignored duplicate changes nothing.
    EXPECT_EQ(db().exec("INSERT OR IGNORE INTO settings(key, value) VALUES('service_name', 'Другое')").changes, 0);
    // INSERT OR IGNORE is SQLite's spelling, which PostgreSQL's own grammar lacks, yet the same
    // statement has to work on both engines. The preset name must survive it.
    EXPECT_EQ(db().scalar("SELECT value FROM settings WHERE key = 'service_name'").toString(), "Zentaro Service");
}

TEST_P(Store, NextTicketCases) {
    // Numbers are compared by value, not as text: 42, 7 and 100 give ZT-0101. Four digits are a
    // minimum width, so 9999 is followed by 10000. Leading digits count even before a letter (12a
    // gives 13), and twenty nines, more than 64 bits hold, still go up by one. Sixty digits are
    // counted, seventy are passed over.
    struct Case {
        QStringList stored;
        QString expected;
    };
    // A lower-case prefix does not raise the maximum, so zt-0005 without any ZT- ticket still
    // gives ZT-0001. Its number is stepped over once reached, though: after ZT-0004 the numbers 5,
    // 6 and 7 are taken in other spellings, hence ZT-0008. The Cyrillic ЗТ-0002 blocks nothing.
    const Case cases[] = {
        {{}, "ZT-0001"},
        {{"ZT-0009", "ZT-0010"}, "ZT-0011"},
        {{"ZT-9999"}, "ZT-10000"},
        {{"A-17", "zt-0005"}, "ZT-0001"},
        {{"ZT-12a"}, "ZT-0013"},
        {{"ZT-0042", "ZT-7", "ZT-00100"}, "ZT-0101"},
        {{"ZT-99999999999999999999", "ZT-5"}, "ZT-100000000000000000000"},
        {{"ZT-0000000000012", "ZT-0009", "ZT-9a", "ZT-10"}, "ZT-0013"},
        {{"ZT-99x", "ZT-100", "ZT-0999"}, "ZT-1000"},
        {{"ZT-" + QString(70, '9'), "ZT-0005"}, "ZT-0006"},
        {{"ZT-" + QString(60, '9'), "ZT-0005"}, "ZT-1" + QString(60, '0')},
        {{"ZT-0004", "zt-0005", "Zt-0006", "zT-0007"}, "ZT-0008"},
        {{"ZT-0001", "ЗТ-0002"}, "ZT-0002"},
    };
    for (const Case& c : cases) {
        // Tickets of the case before would count towards the maximum, so the orders are cleared.
        // Customers may pile up, as they play no part in the numbering.
        db().exec("DELETE FROM repairs");
        const qint64 customer = add_customer(db());
        for (const QString& ticket : c.stored) add_order(db(), ticket, customer);
        EXPECT_EQ(db().next_ticket(), c.expected) << c.stored.join(',').toStdString();
    }
    db().exec("DELETE FROM repairs");
    add_order(db(), "ZT-0001", add_customer(db()));
    add_order(db(), "zт-0002", add_customer(db()));  // a Cyrillic т
    // Case is folded for Cyrillic letters too, but look-alikes stay apart: the stored ticket has a
    // Cyrillic т, so the all-Latin ZT-0002 in the last check is still free.
    EXPECT_TRUE(ticket_in_use(db(), "ZТ-0002"));
    EXPECT_TRUE(ticket_in_use(db(), "zt-0001"));
    EXPECT_FALSE(ticket_in_use(db(), "ZT-0002"));
}

TEST_P(Store, TheSchemaRoutineRunsAgainWithoutChangingAnything) {
    // The expected counts further down follow this order, so a change to the preset rows or to
    // this list has to be made in both places. Table names are joined into the SQL because a
    // placeholder cannot stand for one.
    const char* counted[] = {"users", "settings", "services", "device_types", "device_models", "issue_templates"};
    auto counts = [&] {
        QStringList out;
        for (const char* t : counted)
            out << QString::number(db().scalar(std::string("SELECT COUNT(*) FROM ") + t).toLongLong());
        return out;
    };
    const QStringList before = counts();
    EXPECT_EQ(before, QStringList({"1", "6", "4", "7", "9", "6"}));
    // Reopening runs the schema routine on a database that is already filled; presets inserted a
    // second time would show up as higher counts.
    fx().reopen();
    EXPECT_EQ(counts(), before);
}

TEST(StoreOnTheServer, SameTablesAndColumnsAsTheFile) {
    EngineDb file(Engine::Sqlite), server(Engine::Postgres);
    if (!server.available()) GTEST_SKIP() << "PostgreSQL: " << server.why().toStdString();
    const std::vector<Row> tables = file->all(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' AND name NOT LIKE 'search%' "
        "ORDER BY name");
    // Guards the loop below, which would pass without checking anything if the query found no
    // tables.
    ASSERT_GT(tables.size(), 15u);
    // The running totals are kept by the file's own connection triggers; the server does not keep them yet.
    const QStringList file_only = {"pay_totals", "assignment_totals", "order_day_totals", "running_totals_state"};
    for (const Row& t : tables) {
        if (file_only.contains(t.text(u"name"))) continue;
        QStringList a, b;
        for (const Row& r : file->all(file->dialect().columns_of_table, {t.text(u"name")})) a << r.text(u"name");
        for (const Row& r : server->all(server->dialect().columns_of_table, {t.text(u"name")})) b << r.text(u"name");
        // Lists are compared, so the columns have to come in the same order as well as under the
        // same names.
        EXPECT_EQ(a, b) << t.text(u"name").toStdString();
    }
    // Defaults as in the file.
    const qint64 customer = add_customer(server.db());
    add_order(server.db(), "ZT-0001", customer);
    const auto order = server->one("SELECT * FROM repairs");
    EXPECT_EQ(order->text(u"priority"), "Обычный");
    EXPECT_EQ(order->real(u"final_cost"), 0.0);
    EXPECT_EQ(order->text(u"payment_method"), "Не выбран");
    EXPECT_EQ(order->text(u"brand"), "");
}

TEST(StoreOnTheServer, TicketsAreUniqueIgnoringCase) {
    EngineDb server(Engine::Postgres);
    if (!server.available()) GTEST_SKIP() << "PostgreSQL: " << server.why().toStdString();
    const qint64 customer = add_customer(server.db());
    add_order(server.db(), "ZT-0001", customer);
    try {
        // Differs from the stored ticket in case only. The error must still name the plain column,
        // just as for an exact duplicate, because callers ask for repairs.ticket_no.
        add_order(server.db(), "zt-0001", customer);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.is_unique_violation("repairs.ticket_no")) << e.message().toStdString();
    }
}

TEST(StoreOnTheServer, TwoWorkstationsStartingAtOnceSetUpOneDatabase) {
    EngineDb first(Engine::Postgres);
    if (!first.available()) GTEST_SKIP() << "PostgreSQL: " << first.why().toStdString();
    // With one table gone, the three starts below all find something to create and meet in the
    // schema routine.
    first->exec("DROP TABLE IF EXISTS audit_log");
    std::vector<std::unique_ptr<DB>> opened(3);
    std::vector<std::thread> starts;
    // The vector has its full size before any thread starts, so no element moves. slot is a
    // reference to an element, so each thread fills its own place even after the loop has gone on
    // to the next one.
    for (auto& slot : opened) starts.emplace_back([&] { slot = first.second(); });
    for (std::thread& t : starts) t.join();
    for (const auto& db : opened) ASSERT_TRUE(db);
    // Still one user: the simultaneous starts must not each add the preset account.
    EXPECT_EQ(first->scalar("SELECT COUNT(*) FROM users").toLongLong(), 1);
    EXPECT_TRUE(first->one(first->dialect().table_exists, {QStringLiteral("audit_log")}));
}

// -------------------------------------------------------------- several workstations at once

TEST_P(Store, TwoWorkstationsTakingFiftyNewOrdersEachGetAHundredTickets) {
    const qint64 customer = add_customer(db());
    // Each thread gets a connection of its own; db() is used only before they start and after both
    // are joined.
    std::unique_ptr<DB> a = fx().second(), b = fx().second();
    std::atomic<int> failures{0};
    auto desk = [&](DB& db) {
        for (int i = 0; i < 50; ++i) {
            try {
                // Reading the next number and storing the order belong in one transaction. Apart,
                // both desks could read ZT-0001 before either had stored it. When they do collide,
                // in_transaction runs the lambda again, so next_ticket() is asked afresh.
                db.in_transaction([&] { add_order(db, db.next_ticket(), customer); });
            } catch (const DbError& e) {
                ++failures;
                ADD_FAILURE() << e.message().toStdString();
            }
        }
    };
    std::thread one([&] { desk(*a); }), two([&] { desk(*b); });
    one.join();
    two.join();
    EXPECT_EQ(failures, 0);
    QSet<QString> keys;
    for (const Row& r : db().all("SELECT ticket_no FROM repairs")) keys.insert(ticket_key(r.text(u"ticket_no")));
    // Two desks with 50 orders each. A hundred different keys, followed by ZT-0101 as the next
    // ticket, mean that the numbers 1 to 100 were used with no repeat and no gap.
    EXPECT_EQ(keys.size(), 100);
    EXPECT_EQ(db().next_ticket(), "ZT-0101");
}

TEST_P(Store, AConflictRunsTheWholeTransactionAgainAFewTimesThenSaysSoInRussian) {
    int attempts = 0;
    try {
        db().in_transaction([&] {
            ++attempts;
            // The key changes with each attempt (k1, k2 and so on), so a row left by an earlier
            // attempt would be counted below instead of making the next insert fail.
            db().exec("INSERT INTO settings(key, value) VALUES(?, '1')", {QStringLiteral("k%1").arg(attempts)});
            // 40001 is PostgreSQL's code for a serialization failure. Raising it by hand gives a
            // conflict on every attempt, on the file engine as well.
            throw DbError::from_server("40001", "could not serialize access due to concurrent update", {});
        });
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.is_retryable());
        // The user reads the Russian explanation first; the server's own words are kept at the
        // end.
        EXPECT_TRUE(e.message().startsWith("Эти же данные одновременно изменили на другом рабочем месте"));
        EXPECT_TRUE(e.message().endsWith("could not serialize access due to concurrent update"));
    }
    EXPECT_EQ(attempts, DB::MAX_ATTEMPTS);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM settings WHERE key LIKE 'k%'").toLongLong(), 0);  // nothing half-done
    EXPECT_EQ(db().transaction_depth(), 0);

    // Inside an open transaction only the outer one could run again.
    attempts = 0;
    Transaction outer(db());
    EXPECT_THROW(db().in_transaction([&] {
        ++attempts;
        throw DbError::from_server("40P01", "deadlock detected", {});
    }),
                 DbError);
    EXPECT_EQ(attempts, 1);

    // Any other failure is not run again.
    attempts = 0;
    EXPECT_THROW(db().in_transaction([&] {
        ++attempts;
        db().exec("INSERT INTO device_types(name) VALUES('Ноутбук')");
    }),
                 DbError);
    EXPECT_EQ(attempts, 1);
}
