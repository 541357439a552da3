/*
 * Exercises adding, listing, searching, editing, merging and deleting customers against a real
 * SQLite schema that each test sets up for itself through TestDb. Changes go through Customers,
 * driven by the fixture's clock, and are then read back both through its own methods and by plain
 * SQL, so a wrong stored value cannot hide behind the reading code. Helpers insert the orders and
 * the customers that need fields add_customer does not take, and a text dump of the tables shows
 * that a refused or failed change wrote nothing. An edit starts from a customer loaded earlier,
 * which is how a save from outdated data gets noticed.
 */
#include <gtest/gtest.h>

#include "reference/customer_search.h"
#include "reference/customers.h"
#include "store/search_index.h"
#include "support/test_db.h"

TEST(Customers, AddNeedsNameAndPhoneAfterTrimming) {
    // One pair of inputs and whether add_customer must return an id for it. A field of nothing but
    // spaces, tabs or line breaks counts as empty, so " \n" with "8900" is refused although both
    // strings have characters in them.
    struct Case {
        const char* name;
        const char* phone;
        bool stored;
    };
    const Case cases[] = {
        {"", "+7 900 000-00-00", false}, {"Иванов Иван", "", false}, {"   ", "  ", false},
        {"Иванов Иван", "\t", false},    {" \n", "8900", false},     {"Иванов Иван", "8900", true},
    };
    TestDb t;
    Customers c(t.db(), t.clock);
    for (const Case& k : cases)
        EXPECT_EQ(c.add_customer(QString::fromUtf8(k.name), QString::fromUtf8(k.phone), "", "").has_value(), k.stored)
            << k.name << " / " << k.phone;
    // Exactly one of the six cases is valid, so a count of 1 also shows that the five refused
    // calls left no row behind.
    EXPECT_EQ(t->scalar("SELECT COUNT(*) FROM customers").toLongLong(), 1);
}

TEST(Customers, StoresTrimmedTextsWithTimeAndListsNewestFirst) {
    TestDb t;
    Customers c(t.db(), t.clock);
    const auto first = c.add_customer("  Петров Пётр ", " 8 900 111-22-33 ", "", "");
    // The fixture's clock moves when told to, so the two rows get exact times: 10:30:00 for the
    // first and, 60 seconds later, 10:31:00 for the second.
    t.clock.advance(60);
    const auto second = c.add_customer("Петров Пётр", "8 900 111-22-33", " p@example.ru ", "  звонить вечером ");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);  // nothing about a customer is unique

    // The second customer has to come first. Both rows now hold the same name and phone, so the
    // ids are what tells them apart.
    const auto rows = c.list();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, *second);
    EXPECT_EQ(rows[0].email, "p@example.ru");
    EXPECT_EQ(rows[0].notes, "звонить вечером");
    EXPECT_EQ(rows[1].id, *first);
    EXPECT_EQ(rows[1].full_name, "Петров Пётр");
    EXPECT_EQ(rows[1].phone, "8 900 111-22-33");
    EXPECT_EQ(rows[1].email, "");
    EXPECT_EQ(rows[1].notes, "");

    // The time and the second phone are checked in the table itself. A customer added without a
    // second phone gets an empty text there.
    const auto stored = t->one("SELECT created_at, phone2 FROM customers WHERE id = ?", {*first});
    EXPECT_EQ(stored->text(u"created_at"), "2026-12-20 10:30:00");
    EXPECT_EQ(stored->text(u"phone2"), "");
    EXPECT_EQ(t->one("SELECT created_at FROM customers WHERE id = ?", {*second})->text(u"created_at"),
              "2026-12-20 10:31:00");
}

namespace {

// Inserts an order by SQL, with the same dates and a final cost of 1500 each time. Orders made
// here therefore tie on every date, and a test of their sequence depends on what breaks the tie.
// The customer must exist already; the ticket number and the paid sum are the caller's.
qint64 add_order(TestDb& t, qint64 customer, const QString& ticket, double paid = 0) {
    return t
        ->exec(
            "INSERT INTO repairs(ticket_no, customer_id, device_type, brand, model, issue, status, received_at, "
            "created_at, updated_at, final_cost, paid_amount) "
            "VALUES(?, ?, 'Смартфон', 'Acme', 'X1', 'Не включается', 'Новый', '2026-12-01', "
            "'2026-12-01 10:00:00', '2026-12-01 10:00:00', 1500, ?)",
            {ticket, customer, paid})
        .last_insert_id;
}

// Writes the texts exactly as given, without the trimming of add_customer, and can set a second
// phone. The creation time is the same for all rows, so "newest first" among them comes down to
// the order of insertion.
qint64 add_full(TestDb& t, const QString& name, const QString& phone, const QString& phone2, const QString& email,
                const QString& notes) {
    return t
        ->exec(
            "INSERT INTO customers(full_name, phone, phone2, email, notes, created_at) VALUES(?, ?, ?, ?, ?, "
            "'2026-12-01 10:00:00')",
            {name, phone, phone2, email, notes})
        .last_insert_id;
}

// Every row of every table (the search tables included), in the order of the table's key.
QString dump(TestDb& t) {
    QString out;
    for (const Row& table : t->all("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        const QString name = table.text(u"name");
        // SQLite keeps its AUTOINCREMENT counters here. They are not customer data, so the
        // comparison leaves them out.
        if (name == QLatin1String("sqlite_sequence")) continue;
        out += name + QLatin1Char('\n');
        // A table name cannot be a bound parameter, so it is quoted into the statement. Sorting by
        // the first two columns gives equal contents equal text in both dumps; it also means a
        // table with a single column would make this query fail.
        for (const Row& r : t->all(("SELECT * FROM \"" + name + "\" ORDER BY 1, 2").toStdString())) {
            for (int i = 0; i < r.size(); ++i) out += r.at(i).toString() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

// Makes the next write of an audit row fail, as a full disk would at the last step of a change.
void fail_audit(TestDb& t) {
    // ABORT undoes just the failing statement and leaves an open transaction open, so the earlier
    // steps of the change disappear only if the tested code rolls back. The trigger is temporary:
    // it belongs to this connection and stays in force until the connection closes, so every later
    // audit write in the test fails as well.
    t->exec_script(
        "CREATE TEMP TRIGGER fail_audit BEFORE INSERT ON main.audit_log BEGIN SELECT RAISE(ABORT, 'x'); END");
}

// Reads a search to its end and returns the ids in the order the cursor gave them. The same vector
// goes into each fetch, so the loop relies on fetch adding to it and not replacing what is there.
std::vector<qint64> ids_of(DB& db, const QString& search) {
    CustomerCursor cursor(db, search);
    std::vector<Customer> rows;
    while (!cursor.at_end()) cursor.fetch(rows, 3);  // small pages: the cursor reads on correctly
    std::vector<qint64> ids;
    for (const Customer& c : rows) ids.push_back(c.id);
    return ids;
}

}  // namespace

TEST(CustomerSearch, FoldedSubstringOverNamePhonesAndEmail) {
    TestDb t;
    // The rows differ in where a text can match: upper-case Cyrillic in the first name, a percent
    // sign in the second phone, an underscore in the last e-mail.
    const qint64 ivanov = add_full(t, "ИВАНОВ Иван", "+7 900 111-22-33", "", "", "");
    const qint64 yolka = add_full(t, "Ёлкина Ольга", "8 800", "50% 2000", "OLGA@Example.ru", "");
    const qint64 plain = add_full(t, "Petrov", "8 900 555", "", "zt_mail@example.ru", "");
    struct Case {
        const char* search;
        std::vector<qint64> found;  // newest first
    };
    const Case cases[] = {
        {"иван", {ivanov}},
        {"  Иван ", {ivanov}},
        {"ёлк", {yolka}},
        {"елк", {}},  // "ё" and "е" stay different
        {"olga@example", {yolka}},
        {"0%", {yolka}},       // the second phone
        {"%", {yolka}},        // an ordinary character
        {"zt_", {plain}},      // "_" too
        {"z_t", {}},           // and not a wildcard
        {"111-22", {ivanov}},  // the phone
        {"example.ru", {plain, yolka}},
        {"   ", {plain, yolka, ivanov}},
        {"", {plain, yolka, ivanov}},
        {"нет такого", {}},
    };
    for (const Case& k : cases) EXPECT_EQ(ids_of(t.db(), QString::fromUtf8(k.search)), k.found) << k.search;

    // A correction is found at once by its new text and no longer by the old one.
    Customers c(t.db(), t.clock);
    const Customer loaded = *c.find(plain);
    // Only the e-mail differs from the loaded customer. The searches below use the same database
    // object with no reload in between, so the save itself has to bring the search data up to
    // date.
    ASSERT_EQ(c.update_customer(1, loaded, "Petrov", "8 900 555", "new@mail.test", ""), Customers::Edit::Saved);
    EXPECT_EQ(ids_of(t.db(), "zt_mail"), std::vector<qint64>{});
    EXPECT_EQ(ids_of(t.db(), "NEW@mail"), std::vector<qint64>{plain});
}

TEST(Customers, UpdateTrimsWritesOneAuditRowAndShowsInEveryOrder) {
    TestDb t;
    Customers c(t.db(), t.clock);
    const qint64 id = *c.add_customer("Сидоров", "8 900 000", "", "");
    const qint64 o1 = add_order(t, id, "ZT-0001"), o2 = add_order(t, id, "ZT-0002");
    // This copy is the base for all the saves below. It stays current through the refused and
    // unchanged ones, since they write nothing, and goes out of date with the first real save.
    const Customer loaded = *c.find(id);

    EXPECT_EQ(c.update_customer(1, loaded, "  ", "8 900", "", ""), Customers::Edit::Missing);
    EXPECT_EQ(c.update_customer(1, loaded, "Сидоров", " \t", "", ""), Customers::Edit::Missing);
    // The comparison comes after trimming: " Сидоров " becomes "Сидоров", equal to the loaded
    // name, so there is nothing to write and no audit row.
    EXPECT_EQ(c.update_customer(1, loaded, " Сидоров ", "8 900 000", "", ""), Customers::Edit::Unchanged);
    EXPECT_EQ(t->scalar("SELECT COUNT(*) FROM audit_log WHERE entity = 'customer'").toInt(), 0);

    ASSERT_EQ(c.update_customer(1, loaded, " Сидоров Семён ", " 8 900 000-11 ", " s@mail.test ", " VIP "),
              Customers::Edit::Saved);
    const Customer now = *c.find(id);
    EXPECT_EQ(now.full_name, "Сидоров Семён");
    EXPECT_EQ(now.phone, "8 900 000-11");
    EXPECT_EQ(now.email, "s@mail.test");
    EXPECT_EQ(now.notes, "VIP");
    const auto audit = t->all("SELECT user_id, action, entity_id, details FROM audit_log WHERE entity = 'customer'");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].integer(u"user_id"), 1);
    EXPECT_EQ(audit[0].text(u"action"), "Изменение клиента");
    EXPECT_EQ(audit[0].integer(u"entity_id"), id);
    // One line for each changed field, old text before the arrow and new text after it. The e-mail
    // and the notes were empty, which leaves two spaces in front of their arrows.
    EXPECT_EQ(audit[0].text(u"details"),
              "ФИО: Сидоров → Сидоров Семён\nТелефон: 8 900 000 → 8 900 000-11\nE-mail:  → s@mail.test\n"
              "Примечание:  → VIP");
    // An order stores the customer's id, not a copy of the phone, so one update of the customer
    // shows through the join in both orders.
    for (const qint64 o : {o1, o2})
        EXPECT_EQ(t->one("SELECT c.phone FROM repairs r JOIN customers c ON c.id = r.customer_id WHERE r.id = ?", {o})
                      ->text(u"phone"),
                  "8 900 000-11");

    // The card was loaded before this save: the next save from it is refused, nothing written.
    const QString before = dump(t);
    EXPECT_EQ(c.update_customer(1, loaded, "Другой", "1", "", ""), Customers::Edit::ChangedMeanwhile);
    EXPECT_EQ(dump(t), before);
    // An id without a row must be told apart from a row that somebody else changed, though the
    // rest of this copy is just as outdated.
    Customer gone = loaded;
    gone.id = 999;
    EXPECT_EQ(c.update_customer(1, gone, "Другой", "1", "", ""), Customers::Edit::Gone);
}

TEST(Customers, AFailureAtTheLastStepLeavesEveryTableAsItWas) {
    TestDb t;
    Customers c(t.db(), t.clock);
    const qint64 keep = add_full(t, "Орлов", "8 901", "", "", "");
    const qint64 fold = add_full(t, "Орлов О.", "8 902", "", "o@mail.test", "дубль");
    // Both customers get an order, so the merge below has one to move before its audit write
    // fails.
    add_order(t, fold, "ZT-0001");
    add_order(t, keep, "ZT-0002");
    // The in-memory search copy is filled before anything fails. If it were first loaded at the
    // end of the test, it would be read from the restored tables and the last two checks would
    // pass even when a failed change had leaked into it.
    t->search_mirror().ensure_loaded(t.db());
    fail_audit(t);
    const QString before = dump(t);

    EXPECT_THROW(c.update_customer(1, *c.find(keep), "Орлов Олег", "8 903", "", ""), DbError);
    EXPECT_EQ(dump(t), before);
    EXPECT_THROW(c.merge(1, keep, fold), DbError);
    EXPECT_EQ(dump(t), before);
    // A customer with an order is refused before the delete gets as far as the audit row, so this
    // step needs one without orders. The direct insert writes no audit row and so gets past the
    // trigger.
    add_full(t, "Без заказов", "8 904", "", "", "");
    const QString with_third = dump(t);
    const qint64 third = t->scalar("SELECT MAX(id) FROM customers").toLongLong();
    EXPECT_THROW(c.delete_customer(1, third), DbError);
    EXPECT_EQ(dump(t), with_third);
    // The search copy in memory never saw the rolled-back texts.
    EXPECT_EQ(ids_of(t.db(), "8 903"), std::vector<qint64>{});
    EXPECT_EQ(ids_of(t.db(), "o@mail"), std::vector<qint64>{fold});
}

TEST(Customers, MergeMovesEveryOrderKeepsTheSurvivorAndFillsItsEmptyFields) {
    TestDb t;
    Customers c(t.db(), t.clock);
    // The survivor has notes but neither a second phone nor an e-mail, while the other customer
    // has all three. One merge thus shows both rules: filled fields stay, empty ones are filled.
    const qint64 keep = add_full(t, "Ким Анна", "8 911", "", "", "постоянный клиент");
    const qint64 fold = add_full(t, "Ким А.", "8 922", "8 933", "kim@mail.test", "дубль");
    // A bystander with an order of its own, to catch a merge that moves more orders than those of
    // the folded customer.
    const qint64 other = add_full(t, "Чужой", "8 944", "", "", "");
    std::vector<qint64> moved;
    // Gives the tickets ZT-100 to ZT-104.
    for (int i = 0; i < 5; ++i) moved.push_back(add_order(t, fold, QStringLiteral("ZT-10%1").arg(i)));
    const qint64 own = add_order(t, keep, "ZT-2000");
    const qint64 foreign = add_order(t, other, "ZT-3000");
    const qint64 orders_before = t->scalar("SELECT COUNT(*) FROM repairs").toLongLong();

    // A customer merged with itself must be turned down, as the merge ends by removing the second
    // one.
    EXPECT_EQ(c.merge(1, keep, keep).outcome, Customers::Merge::Same);
    EXPECT_EQ(c.merge(1, keep, 999).outcome, Customers::Merge::Gone);
    const auto r = c.merge(1, keep, fold);
    EXPECT_EQ(r.outcome, Customers::Merge::Merged);
    // Counts the orders taken over, not the survivor's total, which is 6 with its own order
    // ZT-2000.
    EXPECT_EQ(r.moved, 5);

    EXPECT_FALSE(c.find(fold));
    // An unchanged total means the orders were reassigned, neither copied nor lost along with the
    // deleted customer.
    EXPECT_EQ(t->scalar("SELECT COUNT(*) FROM repairs").toLongLong(), orders_before);
    for (const qint64 o : moved)
        EXPECT_EQ(t->scalar("SELECT customer_id FROM repairs WHERE id = ?", {o}).toLongLong(), keep);
    EXPECT_EQ(t->scalar("SELECT customer_id FROM repairs WHERE id = ?", {own}).toLongLong(), keep);
    EXPECT_EQ(t->scalar("SELECT customer_id FROM repairs WHERE id = ?", {foreign}).toLongLong(), other);
    EXPECT_EQ(c.orders_of(keep).size(), 6u);

    const Customer k = *c.find(keep);
    EXPECT_EQ(k.full_name, "Ким Анна");  // the survivor's own texts stay
    EXPECT_EQ(k.phone, "8 911");
    EXPECT_EQ(k.notes, "постоянный клиент");
    EXPECT_EQ(k.phone2, "8 933");  // empty ones take the other's
    EXPECT_EQ(k.email, "kim@mail.test");
    const auto audit = t->one("SELECT action, entity_id, details FROM audit_log WHERE entity = 'customer'");
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->text(u"action"), "Объединение клиентов");
    EXPECT_EQ(audit->integer(u"entity_id"), keep);
    // The survivor's free second phone went to "8 933", the other's second phone. That leaves no
    // field for the other's main phone, so the audit text is where "8 922" lives on.
    EXPECT_TRUE(audit->text(u"details").contains("8 922"));  // the folded-in phone is not lost
    EXPECT_TRUE(audit->text(u"details").contains("заказов перенесено: 5"));
    // The search follows: the folded-in e-mail now finds the survivor.
    EXPECT_EQ(ids_of(t.db(), "kim@"), std::vector<qint64>{keep});
}

TEST(Customers, MergeKeepsTheOtherPhoneWhenTheSecondPhoneIsFree) {
    TestDb t;
    Customers c(t.db(), t.clock);
    const qint64 keep = add_full(t, "Ли", "8 911", "", "", "");
    // The stored spaces are deliberate input: phones have to be compared trimmed, so " 8 911 "
    // counts as the survivor's own number.
    const qint64 same_phone = add_full(t, "Ли", " 8 911 ", "", "", "");
    const qint64 fold = add_full(t, "Ли", "8 922", "", "", "");
    ASSERT_EQ(c.merge(1, keep, same_phone).outcome, Customers::Merge::Merged);
    EXPECT_EQ(c.find(keep)->phone2, "");  // the same phone is not written twice
    // The second phone is still empty after the first merge, and this customer has no second phone
    // to offer, so its main phone "8 922" takes the place.
    ASSERT_EQ(c.merge(1, keep, fold).outcome, Customers::Merge::Merged);
    EXPECT_EQ(c.find(keep)->phone2, "8 922");
}

TEST(Customers, DeleteIsRefusedWhileAnOrderRefersToTheCustomer) {
    TestDb t;
    Customers c(t.db(), t.clock);
    const qint64 busy = *c.add_customer("С заказом", "1", "", "");
    const qint64 free = *c.add_customer("Без заказа", "2", "", "");
    add_order(t, busy, "ZT-0001");
    EXPECT_EQ(c.delete_customer(1, busy), Customers::Delete::HasOrders);
    EXPECT_TRUE(c.find(busy));
    EXPECT_EQ(c.delete_customer(1, free), Customers::Delete::Deleted);
    EXPECT_FALSE(c.find(free));
    // Deleting again reports that the customer is gone, not a second success.
    EXPECT_EQ(c.delete_customer(1, free), Customers::Delete::Gone);
    // The audit row outlives the customer it names.
    EXPECT_EQ(t->scalar("SELECT action FROM audit_log WHERE entity = 'customer' AND entity_id = ?", {free}).toString(),
              "Удаление клиента");
}

TEST(Customers, OrdersOfACustomerNewestFirst) {
    TestDb t;
    Customers c(t.db(), t.clock);
    const qint64 id = *c.add_customer("Заказчик", "1", "", "");
    const qint64 first = add_order(t, id, "ZT-0001", 500);
    // Both orders carry the same dates, so the later insertion has to decide which comes first.
    const qint64 second = add_order(t, id, "ZT-0002", 1500);
    const auto orders = c.orders_of(id);
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].id, second);
    EXPECT_EQ(orders[1].id, first);
    EXPECT_EQ(orders[0].ticket_no, "ZT-0002");
    EXPECT_EQ(orders[0].date, "2026-12-01");
    // Device type, brand and model joined by single spaces.
    EXPECT_EQ(orders[0].device, "Смартфон Acme X1");
    EXPECT_EQ(orders[0].status, "Новый");
    EXPECT_EQ(orders[0].paid_amount, 1500);
}
