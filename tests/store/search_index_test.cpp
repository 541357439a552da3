/*
 * Tests search over orders and customers from the bottom up: the folding of text, the
 * search_orders and search_customers tables that the connection keeps in step, and the
 * SearchMirror copy of them in memory. The tests write mainly to repairs and customers and then
 * look at the derived rows, inside and outside transactions and after reopening. The mirror is
 * checked by comparing the connection's own copy with one loaded afresh. The announcements sent
 * after a commit are tested here as well.
 */
#include "store/search_index.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/test_db.h"

namespace {

// Returns the new row's id, which orders then use as their customer. The 'x' only fills a column
// these tests do not look at.
qint64 add_customer(DB& db, const QString& name, const QString& phone) {
    return db.exec("INSERT INTO customers(full_name, phone, created_at) VALUES(?, ?, 'x')", {name, phone})
        .last_insert_id;
}

// The model is a QVariant so that a test can store NULL by passing an empty one.
qint64 add_order(DB& db, const QString& ticket, qint64 customer, const QVariant& model, const QString& issue) {
    return db
        .exec(
            "INSERT INTO repairs(ticket_no, customer_id, device_type, model, issue, status, received_at, created_at, "
            "updated_at) VALUES(?, ?, 'Ноутбук', ?, ?, 'Новый', 'x', 'x', 'x')",
            {ticket, customer, model, issue})
        .last_insert_id;
}

QString folded_order(DB& db, qint64 id) {
    const auto r = db.one("SELECT folded FROM search_orders WHERE repair_id = ?", {id});
    return r ? r->text(u"folded") : QStringLiteral("<none>");
}

QString folded_name(DB& db, qint64 id) {
    const auto r = db.one("SELECT folded_name FROM search_customers WHERE customer_id = ?", {id});
    return r ? r->text(u"folded_name") : QStringLiteral("<none>");
}

// Stands between the joined fields: ticket, model and issue of an order, or second phone and
// e-mail of a customer. A search text without this character cannot match across the end of one
// field and the start of the next.
const QChar SEP(0x1F);

}  // namespace

// Both sides are folded and then compared as UTF-8 bytes. The signs % and _ are ordinary
// characters here, unlike in SQL LIKE: "0%" is found in "50%", but "%" is not found in "500".
TEST(SearchText, FoldsEveryAlphabetAndKeepsYoApart) {
    struct Case {
        const char* haystack;
        const char* needle;
        bool found;
    };
    const Case cases[] = {
        {"Ivanov", "ivanov", true},    {"Иванов", "иванов", true}, {"ИВАНОВ", "Иван", true},
        {"Ёлка", "ёлка", true},        {"Ёлка", "елка", false},    {"ZT-0001", "zt-000", true},
        {"ZT-0001", "ZT-000_", false}, {"50%", "0%", true},        {"500", "%", false},
        {"ΣΟΦΙΑ", "σοφια", true},      {"", "a", false},
    };
    for (const Case& c : cases) {
        const QByteArray h = search_text::fold(QString::fromUtf8(c.haystack));
        const QByteArray n = search_text::fold(QString::fromUtf8(c.needle));
        // The views point into h and n, so both arrays have to stay alive during the call.
        EXPECT_EQ(search_text::contains({h.constData(), size_t(h.size())}, {n.constData(), size_t(n.size())}), c.found)
            << c.haystack << " / " << c.needle;
    }
}

TEST(SearchIndex, FollowsEveryWriteInItsOwnCommitAndNothingRolledBack) {
    TestDb t;
    DB& db = t.db();
    const qint64 c = add_customer(db, "Ёлкина Анна", "+7 900");
    const qint64 o = add_order(db, "ZT-0001", c, QVariant(), "Не ВКЛЮЧАЕТСЯ");
    // The empty model leaves its place in the text, which gives two separators in a row.
    EXPECT_EQ(folded_order(db, o), "zt-0001" + QString(SEP) + SEP + "не включается");  // NULL model: empty
    EXPECT_EQ(folded_name(db, c), "ёлкина анна");

    {
        // Both tables change in one transaction, and the folded texts are read once it has
        // committed.
        Transaction tx(db);
        db.exec("UPDATE repairs SET model = 'GALAXY', status = 'Готов' WHERE id = ?", {o});
        db.exec("UPDATE customers SET full_name = 'ПЕТРОВА' WHERE id = ?", {c});
        tx.commit();
    }
    EXPECT_EQ(folded_order(db, o), "zt-0001" + QString(SEP) + "galaxy" + SEP + "не включается");
    // The status is stored as written, not folded, so its capital letter remains.
    EXPECT_EQ(db.scalar("SELECT status FROM search_orders WHERE repair_id = ?", {o}).toString(), "Готов");
    EXPECT_EQ(folded_name(db, c), "петрова");

    {
        // Leaving the block without commit() rolls the update back, and the index must still hold
        // the earlier model.
        Transaction tx(db);
        db.exec("UPDATE repairs SET model = 'iPhone' WHERE id = ?", {o});
        // not committed
    }
    EXPECT_EQ(folded_order(db, o), "zt-0001" + QString(SEP) + "galaxy" + SEP + "не включается");

    db.exec("DELETE FROM repairs WHERE id = ?", {o});
    // A deleted row has to leave the index altogether, not remain with an empty text.
    EXPECT_EQ(folded_order(db, o), "<none>");
    db.exec("DELETE FROM customers WHERE id = ?", {c});
    EXPECT_EQ(folded_name(db, c), "<none>");
}

TEST(SearchIndex, ABulkWriteIsIndexedInOnePass) {
    TestDb t;
    DB& db = t.db();
    {
        Transaction tx(db);
        for (int i = 0; i < 20050; ++i) add_customer(db, QStringLiteral("Клиент %1").arg(i), QStringLiteral("1"));
        tx.commit();
    }
    // LIKE ignores case only for ASCII letters, so the small Cyrillic letters in the pattern match
    // only names that were really folded.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM search_customers WHERE folded_name LIKE 'клиент %'").toInt(), 20050);
}

// The old table holds a row for each customer, so a count of rows would not give it away; only its
// columns differ. Reopening must replace it and fill the new folded_more from the customers table.
TEST(SearchIndex, CustomersTableOfAnOlderVersionIsMadeAfreshWithSecondPhoneAndEmail) {
    TestDb t;
    const qint64 c = add_customer(t.db(), "Иванов", "1");
    t.db().exec("UPDATE customers SET phone2 = '8 800', email = 'IVA@Mail.test' WHERE id = ?", {c});
    // The shape of the table before it held the second phone and the e-mail.
    t.db().exec_script(
        "DROP TABLE search_customers; CREATE TABLE search_customers (customer_id INTEGER PRIMARY KEY, full_name TEXT, "
        "phone TEXT, folded_name TEXT, folded_phone TEXT); INSERT INTO search_customers SELECT id, full_name, phone, "
        "lower(full_name), phone FROM customers");
    t.reopen();
    // The second phone keeps its blank, and the e-mail is folded to small letters.
    EXPECT_EQ(t.db().scalar("SELECT folded_more FROM search_customers WHERE customer_id = ?", {c}).toString(),
              "8 800" + QString(SEP) + "iva@mail.test");
}

TEST(SearchIndex, RebuiltWhenAbsentOrOutOfStepAtOpening) {
    TestDb t;
    const qint64 c = add_customer(t.db(), "Иванов", "1");
    const qint64 o = add_order(t.db(), "ZT-0001", c, "Galaxy", "Экран");
    // First case: the tables are gone, and opening must build them again from repairs and
    // customers.
    t.db().exec_script("DROP TABLE search_orders; DROP TABLE search_customers");
    t.reopen();
    EXPECT_EQ(folded_order(t.db(), o), "zt-0001" + QString(SEP) + "galaxy" + SEP + "экран");
    EXPECT_EQ(folded_name(t.db(), c), "иванов");

    // Another program adds an order behind the index's back.
    t.db().close();
    sqlite3* raw = nullptr;
    // Second case: the connection is closed and the row is written through the plain API, so
    // nothing updates the index. On reopening the tables exist but lack ZT-0002, and that has to
    // be noticed.
    ASSERT_EQ(sqlite3_open(t.path().toUtf8().constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "INSERT INTO repairs(ticket_no, customer_id, device_type, model, issue, status, "
                           "received_at, created_at, updated_at) VALUES('ZT-0002', 1, 'x', 'IPAD', 'y', 'Новый', "
                           "'x', 'x', 'x')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The file stays readable without the program's functions: no trigger or view needs them.
    EXPECT_EQ(sqlite3_exec(raw, "SELECT * FROM search_orders", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    t.reopen();
    EXPECT_EQ(t.db().scalar("SELECT folded FROM search_orders WHERE folded LIKE 'zt-0002%'").toString(),
              "zt-0002" + QString(SEP) + "ipad" + SEP + "y");
    // The index is kept by the connection and not by triggers, which is why the write from outside
    // went past it.
    EXPECT_EQ(t.db().scalar("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')").toInt(), 0);
}

TEST(DataChanges, EachCommitIsAnnouncedOnceAndARollbackNever) {
    TestDb t;
    DB& db = t.db();
    std::vector<ChangeSet> heard;
    // The callback fills heard by reference, so heard is declared first and outlives the
    // subscription. The handle has to be kept, as resetting it ends the subscription.
    auto sub = db.changes().subscribe([&](const ChangeSet& c) { heard.push_back(c); });
    const qint64 c = add_customer(db, "Иванов", "1");
    // A statement outside a Transaction is a commit of its own and gives one announcement.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].has(Topic::Customers));
    EXPECT_FALSE(heard[0].has(Topic::Stock));
    {
        Transaction tx(db);
        const qint64 o = add_order(db, "ZT-0001", c, "x", "y");
        db.exec("INSERT INTO cash(entry_date, kind, category, amount, created_at) VALUES('x', 'Доход', 'x', 1, 'x')");
        EXPECT_EQ(heard.size(), 1u);  // nothing before the commit
        tx.commit();
        // Two statements in one transaction arrive as one change set that names both topics.
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_TRUE(heard[1].has(Topic::Orders));
        EXPECT_TRUE(heard[1].has(Topic::Cash));
        // The set also carries the ids of the changed orders, so a listener can tell which ones to
        // read again.
        EXPECT_EQ(heard[1].orders, std::vector<qint64>{o});
    }
    {
        Transaction tx(db);
        db.exec("UPDATE inventory SET qty = 1");
        db.exec("INSERT INTO settings(key, value) VALUES('x', 'y')");
    }
    // The block above ended without a commit, so its two writes are never announced.
    EXPECT_EQ(heard.size(), 2u);
    sub.reset();
    add_customer(db, "Петров", "2");
    EXPECT_EQ(heard.size(), 2u);
}

// The copy in memory equals a fresh read of the search tables after every kind of write.
TEST(SearchMirror, FollowsCommitsAndIgnoresRollbacks) {
    TestDb t;
    DB& db = t.db();
    // Writes a mirror out as lines that can be compared, loading it first if needed. A negative
    // status is printed as an empty field.
    auto dump = [](DB& d, SearchMirror& m) {
        m.ensure_loaded(d);
        QStringList out;
        for (const auto& o : m.orders())
            out << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(o.id)
                       .arg(o.customer)
                       .arg(o.master)
                       .arg(o.status < 0 ? QString() : QString::number(o.status))
                       .arg(QString::fromUtf8(m.text(o).data(), qsizetype(m.text(o).size())));
        for (const auto& c : m.customers())
            out << QStringLiteral("c%1|%2|%3|%4")
                       .arg(c.id)
                       .arg(QString::fromUtf8(m.name(c).data(), qsizetype(m.name(c).size())))
                       .arg(QString::fromUtf8(m.folded_name(c).data(), qsizetype(m.folded_name(c).size())))
                       .arg(QString::fromUtf8(m.folded_phone(c).data(), qsizetype(m.folded_phone(c).size())));
        return out;
    };
    // Compares the copy that followed the writes with one read from the tables just now. The lines
    // keep the mirror's own order, so a row in the wrong place fails too.
    auto expect_in_step = [&](const char* what) {
        SearchMirror fresh;
        EXPECT_EQ(dump(db, db.search_mirror()), dump(db, fresh)) << what;
    };
    const qint64 c = add_customer(db, "Иванов", "1");
    for (int i = 1; i <= 5; ++i) add_order(db, QStringLiteral("ZT-%1").arg(i), c, "Galaxy", "Экран");
    // Loaded before the writes, so that they are applied to an existing copy. Otherwise the first
    // comparison would simply load the finished state.
    db.search_mirror().ensure_loaded(db);
    ASSERT_EQ(db.search_mirror().orders().size(), 5u);

    db.exec("UPDATE repairs SET model = 'IPHONE', assigned_master_id = 1 WHERE ticket_no = 'ZT-3'");
    expect_in_step("update");
    db.exec("DELETE FROM repairs WHERE ticket_no = 'ZT-2'");
    expect_in_step("delete");
    // Id 2 became free with ZT-2, so this order has to go between 1 and 3 and cannot just be
    // appended.
    db.exec(
        "INSERT INTO repairs(id, ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
        "updated_at) VALUES(2, 'ZT-2b', ?, 'x', 'НОВЫЙ ВНИЗУ', 'Готов', 'x', 'x', 'x')",
        {c});
    expect_in_step("insert below the newest");
    db.exec("UPDATE customers SET full_name = 'ПЕТРОВ' WHERE id = ?", {c});
    add_customer(db, "Ёлкин", "2");
    expect_in_step("customers");
    {
        Transaction tx(db);
        db.exec("UPDATE repairs SET model = 'не сохранено'");
    }
    expect_in_step("rollback");
    for (int round = 0; round < 30; ++round)  // enough rewrites to compact the buffers
        db.exec("UPDATE repairs SET issue = ? WHERE ticket_no = 'ZT-5'", {QStringLiteral("Экран %1").arg(round)});
    expect_in_step("rewrites");
    {
        Transaction tx(db);
        for (int i = 0; i < 20010; ++i) add_customer(db, QStringLiteral("Клиент %1").arg(i), "3");
        tx.commit();
    }
    EXPECT_FALSE(db.search_mirror().loaded());  // a bulk write drops the copy
    // The copy was dropped, so this comparison loads it again and checks the reload.
    expect_in_step("bulk");
}

// Loaded off the main thread while the program writes: the copy taken over equals a fresh read.
TEST(SearchMirror, ALoadOnItsOwnThreadCatchesUpWithWritesMeanwhile) {
    TestDb t;
    DB& db = t.db();
    const qint64 c = add_customer(db, "Иванов", "1");
    {
        Transaction tx(db);
        for (int i = 1; i <= 3000; ++i) add_order(db, QStringLiteral("ZT-%1").arg(i), c, "Galaxy", "Экран");
        tx.commit();
    }
    for (int round = 0; round < 3; ++round) {
        // Drops the copy so that each round begins a new load.
        db.search_mirror().invalidate();
        db.search_mirror().start_loading(t.path());
        // The writes after the start of the load touch different places: an update at ids 2 to 4,
        // a delete at 2000 to 2002 and a new order at the end.
        db.exec("UPDATE repairs SET model = ? WHERE id = ?", {QStringLiteral("IPHONE %1").arg(round), 2 + round});
        db.exec("DELETE FROM repairs WHERE id = ?", {2000 + round});
        add_order(db, QStringLiteral("NEW-%1").arg(round), add_customer(db, "Ёлкин", "2"), "Pad", "Стекло");
        SearchMirror& m = db.search_mirror();
        // From here on the copy must hold both what the thread read and what was written in the
        // meantime.
        m.ensure_loaded(db);
        SearchMirror fresh;
        fresh.ensure_loaded(db);
        // The sizes are asserted first because the loop uses one index for both lists.
        ASSERT_EQ(m.orders().size(), fresh.orders().size());
        for (size_t i = 0; i < m.orders().size(); ++i) {
            ASSERT_EQ(m.orders()[i].id, fresh.orders()[i].id);
            ASSERT_EQ(m.text(m.orders()[i]), fresh.text(fresh.orders()[i]));
        }
        ASSERT_EQ(m.customers().size(), fresh.customers().size());
    }
}
