#include <gtest/gtest.h>

#include "store/tickets.h"
#include "support/test_db.h"

TEST(Db, ExecCommitsAtOnceOutsideATransactionAndJoinsOneInside) {
    TestDb t;
    DB& db = t.db();
    db.exec("INSERT INTO settings(key, value) VALUES('a', '1')");
    {
        Transaction outer(db);
        db.exec("INSERT INTO settings(key, value) VALUES('b', '2')");
        {
            Transaction inner(db);
            db.exec("INSERT INTO settings(key, value) VALUES('c', '3')");
            // not committed: rolled back to the savepoint, the outer work stays
        }
        outer.commit();
    }
    {
        Transaction dropped(db);
        db.exec("INSERT INTO settings(key, value) VALUES('d', '4')");
    }
    QStringList keys;
    for (const Row& r : db.all("SELECT key FROM settings WHERE key IN ('a', 'b', 'c', 'd') ORDER BY key"))
        keys << r.text(u"key");
    EXPECT_EQ(keys, QStringList({"a", "b"}));
    EXPECT_EQ(db.transaction_depth(), 0);
}

TEST(Db, ErrorsCarrySqliteTextAndNameTheConstraint) {
    TestDb t;
    try {
        t->exec("INSERT INTO device_types(name) VALUES('Ноутбук')");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.is_unique_violation("device_types.name"));
        EXPECT_FALSE(e.is_unique_violation("device_types"));
        EXPECT_EQ(e.message(), "UNIQUE constraint failed: device_types.name");
    }
    EXPECT_THROW(t->exec("INSERT INTO repairs(ticket_no) VALUES(?)", {QStringLiteral("x"), 1}), DbError);
    EXPECT_THROW(t->one("SELECT * FROM no_such_table"), DbError);
}

TEST(Db, RowsReadByNameWithTypes) {
    TestDb t;
    const auto r = t->one("SELECT 1 AS i, 2.5 AS r, 'ё' AS s, NULL AS n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->integer(u"i"), 1);
    EXPECT_EQ(r->real(u"r"), 2.5);
    EXPECT_EQ(r->text(u"s"), "ё");
    EXPECT_TRUE(r->is_null(u"n"));
    EXPECT_TRUE(r->is_null(u"missing"));
    EXPECT_FALSE(t->one("SELECT 1 WHERE 0"));
}

TEST(Db, ForeignKeysRefuseDeletingReferencedRows) {
    TestDb t;
    DB& db = t.db();
    const qint64 item = db.exec("INSERT INTO inventory(name, qty, updated_at) VALUES('Экран', 1, 'x')").last_insert_id;
    db.exec("INSERT INTO inventory_moves(inventory_id, qty_change, reason, created_at) VALUES(?, 1, 'r', 'x')", {item});
    EXPECT_THROW(db.exec("DELETE FROM inventory WHERE id = ?", {item}), DbError);
}

TEST(Db, BackupAndRestoreCopyTheWholeFile) {
    TestDb t;
    DB& db = t.db();
    const QString copy = t.dir() + "/copy.db";
    db.exec("INSERT INTO settings(key, value) VALUES('marker', 'before')");
    db.backup_to(copy);
    db.exec("UPDATE settings SET value = 'after' WHERE key = 'marker'");
    db.restore_from(copy);
    EXPECT_EQ(db.scalar("SELECT value FROM settings WHERE key = 'marker'").toString(), "before");
}

TEST(Db, NextTicketCases) {
    struct Case {
        QStringList stored;
        QString expected;
    };
    const Case cases[] = {
        {{}, "ZT-0001"},
        {{"ZT-0009", "ZT-0010"}, "ZT-0011"},
        {{"ZT-9999"}, "ZT-10000"},
        {{"A-17", "zt-0005"}, "ZT-0001"},
        {{"ZT-12a"}, "ZT-0013"},
        {{"ZT-1e3"}, "ZT-0002"},
        {{"ZT-1.9"}, "ZT-0002"},
        {{"ZT- 5"}, "ZT-0001"},
        {{"ZT-"}, "ZT-0001"},
        {{"ZT-0042", "ZT-7", "ZT-00100"}, "ZT-0101"},
        {{"ZT-99999999999999999999", "ZT-5"}, "ZT-100000000000000000000"},
        // Only the longest tickets are read: a long one of leading zeros, or with letters
        // after the digits, does not hide a shorter ticket with a larger number.
        {{"ZT-0000000000012", "ZT-0009", "ZT-9a", "ZT-10"}, "ZT-0013"},
        {{"ZT-0000000000012", "ZT-0009", "ZT-9a"}, "ZT-0013"},
        {{"ZT-99x", "ZT-100", "ZT-0999"}, "ZT-1000"},
        {{"ZT-1000", "ZT-999a", "ZT-0000001001"}, "ZT-1002"},
        // The proposal fits the 64 characters of the field: a longer stored ticket and a number
        // whose successor would be longer are passed over.
        {{"ZT-" + QString(70, '9'), "ZT-0005"}, "ZT-0006"},
        {{"ZT-" + QString(61, '9'), "ZT-0005"}, "ZT-0006"},
        {{"ZT-" + QString(61, '9')}, "ZT-0001"},
        {{"ZT-" + QString(60, '9'), "ZT-0005"}, "ZT-1" + QString(60, '0')},
        // A ticket equal to the proposal ignoring letter case takes it.
        {{"ZT-0004", "zt-0005"}, "ZT-0006"},
        {{"ZT-0004", "zt-0005", "Zt-0006", "zT-0007"}, "ZT-0008"},
        {{"zt-0001"}, "ZT-0002"},
    };
    for (const Case& c : cases) {
        TestDb t;
        DB& db = t.db();
        const qint64 customer =
            db.exec("INSERT INTO customers(full_name, phone, created_at) VALUES('К', '1', 'x')").last_insert_id;
        for (const QString& ticket : c.stored)
            db.exec(
                "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
                "updated_at) VALUES(?, ?, 'Ноутбук', 'x', 'Новый', 'x', 'x', 'x')",
                {ticket, customer});
        EXPECT_EQ(db.next_ticket(), c.expected) << c.stored.join(',').toStdString();
    }
}

TEST(Db, TicketsEqualIgnoringLetterCaseInEveryAlphabet) {
    struct Case {
        const char* stored;
        const char* typed;
        bool same;
    };
    const Case cases[] = {
        {"ZT-0001", "ZT-0001", true},  {"ZT-0001", "zt-0001", true},  {"zt-0002", "ZT-0002", true},
        {"Zt-0003", "zT-0003", true},  {"ЗТ-0001", "зт-0001", true},  {"зт-ЖЁЛТЫЙ", "ЗТ-жёлтый", true},
        {"ёлка-1", "елка-1", false},    // different letters, not a case
        {"ZT-K1", "zt-\u212A1", true},  // the Kelvin sign folds to k
        {"zt-\u212A1", "ZT-K1", true}, {"ZT-0001", "ZT-0002", false}, {"ZT-0001", "ZT-0001 ", false},
        {"ZT_1", "ZT%1", false},       {"ZT-1", "ZT_1", false},
    };
    for (const Case& c : cases) {
        TestDb t;
        DB& db = t.db();
        const qint64 customer =
            db.exec("INSERT INTO customers(full_name, phone, created_at) VALUES('К', '1', 'x')").last_insert_id;
        for (const char* other : {"A-1", "Б-2"})
            db.exec(
                "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
                "updated_at) VALUES(?, ?, 'Ноутбук', 'x', 'Новый', 'x', 'x', 'x')",
                {QString::fromUtf8(other), customer});
        db.exec(
            "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
            "updated_at) VALUES(?, ?, 'Ноутбук', 'x', 'Новый', 'x', 'x', 'x')",
            {QString::fromUtf8(c.stored), customer});
        EXPECT_EQ(ticket_in_use(db, QString::fromUtf8(c.typed)), c.same) << c.stored << " / " << c.typed;
    }
}
