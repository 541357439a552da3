/*
 * Tests OrderSaver end to end: a filled order form goes in, and the checks read the returned
 * result and then the rows left in the database. Each test builds its own fixture with its own
 * database, a clock that moves only when told to, and an admin who does the saving. A form comes
 * either from intake, for a new order, or from reopening a stored one, and that choice decides
 * which rules apply. Expected values follow from the order of steps inside a test, since saves,
 * direct SQL changes and clock moves build on each other. Refused, cancelled and failed saves are
 * checked for what they leave behind as well as for their message.
 */
#include <gtest/gtest.h>

#include "order_fixture.h"
#include "orders/handover.h"
#include "orders/order_saver.h"

namespace {

// One row of the amounts table. The three texts are what a user would type, while the prepayment
// is already a number. For a refused row final_cost and payment_status are never read, so they
// hold 0 and an empty string.
struct MoneyCase {
    const char* gross;
    const char* discount;
    const char* paid;
    double prepayment;
    bool accepted;
    double final_cost;
    const char* payment_status;
};

}  // namespace

// The status follows from paid against cost after discount: with 2000 less 300 the cost is 1700,
// so 1500 paid is partial and 1700 is full. Nothing paid counts as unpaid only while the cost is
// above zero.
TEST(OrderSaverMoney, FinalCostAndPaymentStatusOrRefusal) {
    // 10.125 is exact in binary and is stored as 10.12, not 10.13. The row that pays 10.12 for it
    // comes out fully paid, so the cost is rounded before it is compared with the paid amount.
    const MoneyCase cases[] = {
        {"0", "", "0", 0, true, 0, "Оплачено"},  // nothing priced, nothing paid: 0 >= 0
        {"2000", "300", "1500", 0, true, 1700, "Частично"},
        {"2000", "300", "1700", 500, true, 1700, "Оплачено"},
        {"2000", "0", "0", 0, true, 2000, "Не оплачено"},
        {"2000", "2000", "0", 0, true, 0, "Оплачено"},     // discount equal to the cost
        {"2000", "", "500", 500, true, 2000, "Частично"},  // prepayment equal to paid
        {"1,5", "", "", 0, true, 1.5, "Не оплачено"},      // comma read as point, blank paid is 0
        {"  ", "", "0", 0, true, 0, "Оплачено"},           // blank cost is 0
        {"2000", "2000.01", "0", 0, false, 0, ""},         // discount above the cost
        {"2000", "", "100", 100.5, false, 0, ""},          // prepayment above paid
        {"-1", "", "0", 0, false, 0, ""},
        {"2000", "-5", "0", 0, false, 0, ""},
        {"2000", "", "-0.01", 0, false, 0, ""},
        {"1 500", "", "0", 0, false, 0, ""},
        {"1.500,00", "", "0", 0, false, 0, ""},
        {"nan", "", "0", 0, false, 0, ""},
        {"inf", "", "0", 0, false, 0, ""},
        {"1e999", "", "0", 0, false, 0, ""},
        {"abc", "", "0", 0, false, 0, ""},
        // to the kopeck: 1000.004 off 1000 is all of it, and nothing is left to pay
        {"1000", "1000.004", "0", 0, true, 0, "Оплачено"},
        {"1000", "1000.006", "0", 0, false, 0, ""},
        {"10.125", "", "0", 0, true, 10.12, "Не оплачено"},
        {"10.125", "", "10.12", 0, true, 10.12, "Оплачено"},
        // beyond the amount bound
        {"1e200", "", "0", 0, false, 0, ""},
        {"999999999999.99", "", "0", 0, true, 999999999999.99, "Не оплачено"},
        {"2000", "", "1e13", 0, false, 0, ""},
    };
    for (const MoneyCase& c : cases) {
        // A new database for each row: the form carries the same ticket number every time, which a
        // second save would refuse as a duplicate, and the zero counts below need empty tables.
        SaverFixture fx;
        OrderForm f = intake_form();
        f.gross = QString::fromUtf8(c.gross);
        f.discount = QString::fromUtf8(c.discount);
        f.paid_amount = QString::fromUtf8(c.paid);
        f.prepayment = c.prepayment;
        const SaveResult r = fx.save(f);
        // All rows share the assertions below, so the trace is what tells which row failed.
        SCOPED_TRACE(std::string(c.gross) + " / " + c.discount + " / " + c.paid);
        if (!c.accepted) {
            EXPECT_EQ(r.kind, SaveResult::Kind::Refused);
            EXPECT_EQ(r.message, OrderSaver::BAD_AMOUNTS);
            EXPECT_EQ(count(fx.db(), "repairs"), 0);
            // The form brings a customer who is not stored yet, so a customer row here would mean
            // the amounts were checked only after writing had begun.
            EXPECT_EQ(count(fx.db(), "customers"), 0);
            continue;
        }
        // ASSERT leaves the whole test, skipping the remaining rows, because without a saved order
        // there is no row to read below.
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        const Row row = repair_row(fx.db(), r.repair_id);
        // This comparison allows a few units in the last binary place. Tests that care about the
        // exact stored number use EXPECT_EQ instead.
        EXPECT_DOUBLE_EQ(row.real(u"final_cost"), c.final_cost);
        EXPECT_EQ(row.text(u"payment_status"), QString::fromUtf8(c.payment_status));
        EXPECT_DOUBLE_EQ(row.real(u"prepayment"), c.prepayment);
    }
}

// The text itself is judged, not only its value: "14.0" is refused although it is a whole number,
// while surrounding blanks, a plus sign and an empty field are accepted.
TEST(OrderSaverMoney, WarrantyIsWholeDaysNotNegative) {
    const std::pair<const char*, bool> cases[] = {{" 14 ", true},  {"+14", true},   {"", true},
                                                  {"14.5", false}, {"14.0", false}, {"-3", false}};
    for (const auto& [text, ok] : cases) {
        SaverFixture fx;
        OrderForm f = intake_form();
        f.warranty_days = QString::fromLatin1(text);
        EXPECT_EQ(fx.save(f).ok(), ok) << text;
    }
}

// Once an order has lines, their sum is the cost before discount, and whatever was typed as the
// cost no longer counts.
TEST(OrderSaverMoney, LinesTotalReplacesTypedCost) {
    SaverFixture fx;
    OrderForm f = intake_form();
    f.gross = QStringLiteral("99999");
    f.discount = QStringLiteral("100");
    // 2 x 1500 + 1 x 250 = 3250, and less the discount of 100 that gives the 3150 expected below.
    // The typed 99999 would have given 99899.
    f.lines = {service_line(2, 1500), service_line(1, 250)};
    const qint64 id = fx.create(f);
    EXPECT_DOUBLE_EQ(repair_row(fx.db(), id).real(u"final_cost"), 3150);

    // A negative unit price is allowed on a line, a negative total is not.
    OrderForm g = fx.reopened(id);
    // The discount is cleared so that the total alone, 100 - 150 = -50, causes the refusal.
    g.discount = QString();
    g.lines = {service_line(1, 100), service_line(1, -150)};
    EXPECT_EQ(fx.save(g).message, OrderSaver::BAD_AMOUNTS);
}

// A repair done for free: the discount is the lines' total as shown (59.70), though three
// services at 19.90 add up to 59.699999999999996 in binary.
TEST(OrderSaverMoney, ADiscountOfTheWholeLinesTotalIsAccepted) {
    SaverFixture fx;
    OrderForm f = fx.reopened(fx.create(intake_form()));
    // Unrounded, the discount of 59.7 would be about 7e-15 above this sum and would be refused as
    // larger than the cost.
    f.lines = {service_line(3, 19.9)};
    f.discount = QStringLiteral("59.7");
    const SaveResult r = fx.save(f);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    const Row row = repair_row(fx.db(), r.repair_id);
    EXPECT_EQ(row.real(u"final_cost"), 0.0);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the printed form is compared too.
    EXPECT_EQ(formats::money2(row.real(u"final_cost")), "0.00");
    EXPECT_EQ(row.text(u"payment_status"), "Оплачено");

    // A kopeck more is more than the cost.
    f.discount = QStringLiteral("59.71");
    EXPECT_EQ(fx.save(f).message, OrderSaver::BAD_AMOUNTS);
}

// Each case starts from a form that would save and spoils it in one way, so the message shows
// which check stopped it. Fields holding only blanks or line breaks count as empty.
TEST(OrderSaver, RequiredFieldsInOrder) {
    struct Case {
        std::function<void(OrderForm&)> change;
        QString warning;
    };
    const Case cases[] = {
        {[](OrderForm& f) { f.model = QStringLiteral("  "); }, OrderSaver::NEED_MODEL_ISSUE},
        {[](OrderForm& f) { f.issue = QStringLiteral("\n "); }, OrderSaver::NEED_MODEL_ISSUE},
        {[](OrderForm& f) { f.ticket_no = QStringLiteral(" "); }, OrderSaver::NEED_TICKET},
        {[](OrderForm& f) { f.customer_name = QString(); }, OrderSaver::NEED_CUSTOMER},
        {[](OrderForm& f) { f.customer_phone = QStringLiteral(" "); }, OrderSaver::NEED_CUSTOMER},
        // Amounts are checked before the model.
        {[](OrderForm& f) {
             // Two faults at once: the message that comes back tells which check runs first.
             f.model.clear();
             f.paid_amount = QStringLiteral("x");
         },
         OrderSaver::BAD_AMOUNTS},
    };
    for (const Case& c : cases) {
        SaverFixture fx;
        OrderForm f = intake_form();
        c.change(f);
        const SaveResult r = fx.save(f);
        EXPECT_EQ(r.kind, SaveResult::Kind::Refused);
        EXPECT_EQ(r.message, c.warning);
        // Neither count can be negative, so a sum of zero means both tables are empty.
        EXPECT_EQ(count(fx.db(), "repairs") + count(fx.db(), "customers"), 0);
    }
}

// A new order needs the right to create and a stored one the right to edit; the form decides which
// is asked for. Each right is tested without the other.
TEST(OrderSaver, PermissionDependsOnNewOrStored) {
    SaverFixture fx;
    const qint64 id = fx.create(intake_form());
    const UserRecord master = make_user(fx.db(), QStringLiteral("master"), QStringLiteral("m1"));  // edit, no create
    OrderSaver as_master(fx.db(), fx.tdb.clock, master);
    EXPECT_EQ(as_master.save(intake_form(QStringLiteral("ZT-0002")), {}).message, OrderSaver::NO_RIGHT);
    EXPECT_TRUE(as_master.save(fx.reopened(id), {}).ok());
    // The custom set replaces the rights of the role, so editing is lost although the role had it.
    // The same OrderSaver object gives a different answer afterwards, so rights are looked up at
    // each save and not kept from construction.
    set_custom_permissions(fx.db(), master.integer(u"id"), {QStringLiteral("repairs.create")});
    EXPECT_EQ(as_master.save(fx.reopened(id), {}).message, OrderSaver::NO_RIGHT);
}

// Feeds in padded text, an empty date and a status that intake must ignore, then reads the stored
// row to see what each became.
TEST(OrderSaver, StoredValuesOfANewOrder) {
    SaverFixture fx;
    const UserRecord tech =
        make_user(fx.db(), QStringLiteral("master"), QStringLiteral("tech"), QStringLiteral("Петров"));
    OrderForm f = intake_form();
    f.serial_no = QStringLiteral("  SN1  ");
    f.issue = QStringLiteral("  Не включается\n");
    f.master_id = tech.integer(u"id");
    f.received_at = QString();
    f.due_date = QStringLiteral(" 2026-12-24 ");
    f.status = QStringLiteral("Готов");  // hidden on intake: a new order is always "Новый"
    f.payment_method = QStringLiteral("Карта");
    const qint64 id = fx.create(f);
    const Row r = repair_row(fx.db(), id);
    EXPECT_EQ(r.text(u"ticket_no"), "ZT-0001");
    EXPECT_EQ(r.text(u"status"), "Новый");
    // Had the typed "Готов" been taken, even for a moment, a completion time would have been
    // written here.
    EXPECT_EQ(r.text(u"completed_at"), "");
    EXPECT_EQ(r.text(u"serial_no"), "SN1");
    EXPECT_EQ(r.text(u"issue"), "Не включается");
    EXPECT_EQ(r.text(u"received_at"), "2026-12-20");  // today when empty
    EXPECT_EQ(r.text(u"due_date"), "2026-12-24");
    EXPECT_EQ(r.integer(u"assigned_master_id"), tech.integer(u"id"));
    // The manager is the user who saves the order, here the fixture's admin, and is separate from
    // the assigned master.
    EXPECT_EQ(r.integer(u"manager_id"), fx.admin.integer(u"id"));
    EXPECT_EQ(r.text(u"payment_method"), "Карта");
    // The clock stands at 10:30:00 until a test advances it, which is why exact times can be
    // expected throughout.
    EXPECT_EQ(r.text(u"created_at"), "2026-12-20 10:30:00");
    EXPECT_EQ(r.text(u"updated_at"), "2026-12-20 10:30:00");
}

// The form carries only the date, so a plain write would cut the time off the stored value on
// every save. The stored text stays while its date equals the form's, and a different date
// replaces it whole, without a time.
TEST(OrderSaver, ReceivedTimeKeptWhileTheDateIsUnchanged) {
    SaverFixture fx;
    const qint64 id = fx.create(intake_form());
    // Changed before the form is opened; a change made afterwards would get the save refused as
    // stale.
    fx.db().exec("UPDATE repairs SET received_at = '2025-03-14 09:30:05' WHERE id = ?", {id});
    OrderForm f = fx.reopened(id);
    ASSERT_EQ(f.received_at, "2025-03-14");
    ASSERT_TRUE(fx.save(f).ok());
    EXPECT_EQ(repair_row(fx.db(), id).text(u"received_at"), "2025-03-14 09:30:05");
    f.received_at = QStringLiteral("2025-03-15");
    ASSERT_TRUE(fx.save(f).ok());
    EXPECT_EQ(repair_row(fx.db(), id).text(u"received_at"), "2025-03-15");
}

// An order finds its customer by the selected id, then by phone with a question to the user, and
// otherwise by adding a new one. The steps share one database, so each starts from the customer
// the previous step left.
TEST(OrderSaverCustomer, ThreeRoads) {
    SaverFixture fx;
    DB& db = fx.db();
    const qint64 first = fx.create(intake_form());
    const qint64 ivanov = repair_row(db, first).integer(u"customer_id");

    // Selected and still there: all three values are overwritten, phone included.
    OrderForm f = fx.reopened(first);
    f.customer_email = QStringLiteral("new@example.ru");
    f.customer_phone = QStringLiteral("+7 900 999-99-99");
    ASSERT_TRUE(fx.save(f).ok());
    Row c = *db.one("SELECT * FROM customers WHERE id = ?", {ivanov});
    EXPECT_EQ(c.text(u"email"), "new@example.ru");
    EXPECT_EQ(c.text(u"phone"), "+7 900 999-99-99");

    // Not selected, same phone (blanks around it ignored), and "Да" to the question: the name
    // is taken, the phone kept, and an empty e-mail field leaves the stored e-mail alone.
    db.exec("UPDATE customers SET phone = ' +7 900 999-99-99 ' WHERE id = ?", {ivanov});
    OrderForm g = intake_form(QStringLiteral("ZT-0002"));
    g.customer_name = QStringLiteral("Иванов И. И.");
    g.customer_phone = QStringLiteral("+7 900 999-99-99");
    g.customer_email = QString();
    fx.customer_answers = {YesNoCancel::Yes};
    const SaveResult r2 = fx.save(g);
    ASSERT_TRUE(r2.ok());
    // The new order is attached to the existing customer, so no second row appears for the same
    // phone.
    EXPECT_EQ(r2.customer_id, ivanov);
    c = *db.one("SELECT * FROM customers WHERE id = ?", {ivanov});
    EXPECT_EQ(c.text(u"full_name"), "Иванов И. И.");
    EXPECT_EQ(c.text(u"email"), "new@example.ru");
    // The blanks are still there, so the phone column was not written at all; the form's value has
    // none.
    EXPECT_EQ(c.text(u"phone"), " +7 900 999-99-99 ");

    // A selected customer that was deleted meanwhile falls back to the phone, then to a new one.
    OrderForm h = intake_form(QStringLiteral("ZT-0003"));
    // No customer has this id, and the phone below matches nobody either, so both lookups fail and
    // a customer is added, the second in the table.
    h.selected_customer_id = 9999;
    h.customer_name = QStringLiteral("Сидорова");
    h.customer_phone = QStringLiteral("+7 911 000-00-00");
    const SaveResult r3 = fx.save(h);
    ASSERT_TRUE(r3.ok());
    EXPECT_NE(r3.customer_id, ivanov);
    EXPECT_EQ(count(db, "customers"), 2);
    EXPECT_EQ(db.one("SELECT full_name FROM customers WHERE id = ?", {r3.customer_id})->text(u"full_name"), "Сидорова");
}

// Two customers share a phone. The table starts empty, so they get ids 1 and 2.
TEST(OrderSaverCustomer, PhoneMatchTakesLowestId) {
    SaverFixture fx;
    for (const char* name : {"Первый", "Второй"})
        fx.db().exec("INSERT INTO customers(full_name, phone, created_at) VALUES(?, '555', '2026-01-01 00:00:00')",
                     {QString::fromUtf8(name)});
    OrderForm f = intake_form();
    f.customer_phone = QStringLiteral("555");
    fx.customer_answers = {YesNoCancel::Yes};
    EXPECT_EQ(fx.save(f).customer_id, 1);
    // One question is asked even though two customers match; the second is never offered.
    EXPECT_EQ(fx.customer_questions.size(), 1);
}

TEST(OrderSaverCatalogue, TypedValuesAreAdded) {
    SaverFixture fx;
    DB& db = fx.db();
    // Taken before the first save because the catalogue does not start empty; the checks at the
    // end count from here.
    const qint64 types = count(db, "device_types"), models = count(db, "device_models");

    OrderForm f = intake_form();
    f.device_type = QStringLiteral(" Электронная книга ");
    f.brand = QString();
    f.model = QStringLiteral("Kindle");
    const qint64 id = fx.create(f);
    EXPECT_EQ(repair_row(db, id).text(u"device_type"), "Электронная книга");
    const auto type = db.one("SELECT id, sort_order FROM device_types WHERE name = 'Электронная книга'");
    ASSERT_TRUE(type);
    EXPECT_EQ(type->integer(u"sort_order"), 0);
    // In SQL a NULL never equals '', so this also proves that an empty brand is stored as an empty
    // string. A NULL would let the same triple be added again.
    EXPECT_TRUE(db.one("SELECT id FROM device_models WHERE device_type_id = ? AND brand = '' AND model = 'Kindle'",
                       {type->integer(u"id")}));

    // A known triple adds nothing; an empty type is stored as "Другое" and added when missing.
    fx.create(intake_form(QStringLiteral("ZT-0002")));
    // Without this delete the fallback type would already exist, and adding it would go untested.
    // In the type count it is one off and one back on.
    db.exec("DELETE FROM device_types WHERE name = 'Другое'");
    OrderForm g = intake_form(QStringLiteral("ZT-0003"));
    g.device_type = QStringLiteral("  ");
    const qint64 other = fx.create(g);
    EXPECT_EQ(repair_row(db, other).text(u"device_type"), "Другое");
    EXPECT_EQ(count(db, "device_types"), types + 1);  // "Электронная книга" added, "Другое" back
    EXPECT_EQ(count(db, "device_models"), models + 2);  // Kindle, and IdeaPad under "Другое"
}

// The clock runs on through the whole test: created at 10:30, saved unchanged and then completed
// at 10:31, back in repair at 10:32, completed again at 10:33.
TEST(OrderSaverStatus, DatesAndOneHistoryRowPerChange) {
    SaverFixture fx;
    DB& db = fx.db();
    const qint64 id = fx.create(intake_form());
    // Reads the order's history afresh on each call and renders every row as old>new|comment,
    // oldest first, so a whole sequence can be compared at once.
    auto history = [&] {
        QStringList out;
        for (const Row& r : db.all("SELECT old_status, new_status, comment FROM status_history WHERE repair_id = ? "
                                   "ORDER BY id",
                                   {id}))
            out << r.text(u"old_status") + ">" + r.text(u"new_status") + "|" + r.text(u"comment");
        return out;
    };
    EXPECT_EQ(history(), QStringList{">Новый|"});

    // Saving without a change: no status row, no audit row, but updated_at and manager rewritten.
    const qint64 audits = count(db, "audit_log");
    // Without moving the clock, a rewritten updated_at would look the same as an untouched one.
    fx.tdb.clock.advance(60);
    ASSERT_TRUE(fx.save(fx.reopened(id)).ok());
    EXPECT_EQ(history().size(), 1);
    EXPECT_EQ(count(db, "audit_log"), audits);
    EXPECT_EQ(repair_row(db, id).text(u"updated_at"), "2026-12-20 10:31:00");

    OrderForm f = fx.reopened(id);
    f.status = QStringLiteral("Готов");
    ASSERT_TRUE(fx.save(f).ok());
    EXPECT_EQ(repair_row(db, id).text(u"completed_at"), "2026-12-20 10:31:00");

    // Leaving "Готов" clears nothing; arriving again overwrites the time.
    fx.tdb.clock.advance(60);
    f.status = QStringLiteral("В ремонте");
    ASSERT_TRUE(fx.save(f).ok());
    EXPECT_EQ(repair_row(db, id).text(u"completed_at"), "2026-12-20 10:31:00");
    fx.tdb.clock.advance(60);
    f.status = QStringLiteral("Готов");
    ASSERT_TRUE(fx.save(f).ok());
    EXPECT_EQ(repair_row(db, id).text(u"completed_at"), "2026-12-20 10:33:00");
    EXPECT_EQ(history(), (QStringList{">Новый|", "Новый>Готов|", "Готов>В ремонте|", "В ремонте>Готов|"}));
}

// Every amount of the order is stored to the kopeck, so the history never shows binary noise.
TEST(OrderSaverMoney, AmountsAreStoredToTheKopeck) {
    SaverFixture fx;
    DB& db = fx.db();
    OrderForm f = fx.reopened(fx.create(intake_form()));
    // 0.1 + 0.2 is 0.30000000000000004 in binary, so without rounding the discount of 0.3 would
    // leave a cost of about 5.6e-17 instead of 0.
    f.lines = {service_line(1, 0.1), service_line(1, 0.2)};
    f.discount = QStringLiteral("0.3");
    f.estimated_cost = QStringLiteral("10.125");
    f.paid_amount = QStringLiteral("0.004");
    f.prepayment = 0.004;
    ASSERT_TRUE(fx.save(f).ok());
    const Row row = repair_row(db, *f.repair_id);
    EXPECT_EQ(row.real(u"final_cost"), 0.0);
    EXPECT_EQ(row.real(u"discount"), 0.3);
    // Compared exactly: the stored number must be the very double that 10.12 reads as.
    EXPECT_EQ(row.real(u"estimated_cost"), 10.12);
    EXPECT_EQ(row.real(u"paid_amount"), 0.0);
    EXPECT_EQ(row.real(u"prepayment"), 0.0);
    const QString details = db.one("SELECT details FROM audit_log ORDER BY id DESC")->text(u"details");
    // A leftover such as 5.6e-17 would appear in the history with an exponent, which is what this
    // looks for.
    EXPECT_FALSE(details.contains("e-")) << details.toStdString();
    EXPECT_TRUE(details.contains("Предварительная стоимость: 0.0 → 10.12")) << details.toStdString();

    // Lines beyond the bound together are refused like an amount out of range.
    f.lines = {service_line(1, 600000000000), service_line(1, 600000000000)};
    f.discount.clear();
    EXPECT_EQ(fx.save(f).message, OrderSaver::BAD_AMOUNTS);
}

// A status typed into the editor's box is the status of the list it stands for.
TEST(OrderSaverStatus, ATypedStatusIsOneOfTheListOrRefused) {
    struct Case {
        const char* typed;
        const char* stored;  // empty: refused with "Выберите статус из списка."
        bool asks;
    };
    const Case cases[] = {
        {"выдан", "Выдан", true},
        {"Выдан ", "Выдан", true},
        {" ВЫДАН", "Выдан", true},
        {"готов", "Готов", false},
        {"в ремонте", "В ремонте", false},
        {"Новый", "Новый", false},
        {"Выдано", "", false},
        {"", "", false},
        {"Отказ", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SaverFixture fx;
        OrderForm n = intake_form();
        n.gross = QStringLiteral("1500");
        const qint64 id = fx.create(n);
        OrderForm f = fx.reopened(id);
        f.status = QString::fromUtf8(c.typed);
        HandoverAnswer yes;
        const SaveResult r = fx.save(f, yes.ask());
        EXPECT_EQ(yes.asked, c.asks ? 1 : 0);
        if (!*c.stored) {
            EXPECT_EQ(r.kind, SaveResult::Kind::Refused);
            EXPECT_EQ(r.message, OrderSaver::PICK_STATUS);
            // The single row is the one written when the order was created.
            EXPECT_EQ(count(fx.db(), "status_history"), 1);
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_EQ(repair_row(fx.db(), id).text(u"status"), QString::fromUtf8(c.stored));
        // The cost is 1500 and nothing was paid, so the hand-over books all of it. The database is
        // new for each case, so the sum holds this order only.
        if (c.asks) EXPECT_EQ(fx.db().scalar("SELECT SUM(amount) FROM cash").toDouble(), 1500);
    }

    // A stored status outside the list (an older file) saves unchanged.
    SaverFixture fx;
    const qint64 id = fx.create(intake_form());
    fx.db().exec("UPDATE repairs SET status = 'На складе' WHERE id = ?", {id});
    OrderForm f = fx.reopened(id);
    // The stored status is not on the list, so requiring a listed one here would block every other
    // edit of such an order.
    ASSERT_TRUE(fx.save(f).ok());
    EXPECT_EQ(repair_row(fx.db(), id).text(u"status"), "На складе");
    EXPECT_EQ(count(fx.db(), "status_history"), 1);
}

// The limit applies after trimming: the second ticket is 66 characters as typed and 64 as stored.
TEST(OrderSaverChecks, ATicketLongerThan64CharactersIsRefused) {
    SaverFixture fx;
    EXPECT_EQ(fx.save(intake_form(QString(65, QLatin1Char('7')))).message, OrderSaver::LONG_TICKET);
    EXPECT_EQ(count(fx.db(), "repairs"), 0);
    const SaveResult r = fx.save(intake_form(QStringLiteral(" ") + QString(64, QLatin1Char('7')) + " "));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(repair_row(fx.db(), r.repair_id).text(u"ticket_no").size(), 64);
}

// Another change to the stored order since it was loaded: the save writes nothing.
TEST(OrderSaverChecks, AStaleFormIsRefusedInsideTheTransaction) {
    SaverFixture fx;
    DB& db = fx.db();
    OrderForm n = intake_form();
    n.gross = QStringLiteral("1500");
    const qint64 id = fx.create(n);
    OrderForm f = fx.reopened(id);
    // A change within the same second: updated_at alone would not tell.
    db.exec("UPDATE repairs SET paid_amount = 1500, payment_status = 'Оплачено' WHERE id = ?", {id});
    // An edit to watch for: if it reached the database, the stale form would have overwritten
    // someone else's change.
    f.imei = QStringLiteral("123");
    EXPECT_EQ(fx.save(f).message, OrderSaver::STALE);
    EXPECT_EQ(repair_row(db, id).text(u"imei"), "");

    // The same change made while the hand-over question is open.
    f = fx.reopened(id);
    // Puts the order back to unpaid, so that 1500 is owed when the question comes up.
    db.exec("UPDATE repairs SET paid_amount = 0, payment_status = 'Не оплачено' WHERE id = ?", {id});
    f = fx.reopened(id);
    f.status = QStringLiteral("Выдан");
    // The callback plays another user who records the payment, and then accepts. A save that
    // trusted what it read before asking would book 1500 a second time.
    const SaveResult r = fx.save(f, [&](const HandoverInfo&) {
        db.exec("UPDATE repairs SET paid_amount = 1500 WHERE id = ?", {id});
        return std::optional<QString>(QStringLiteral("Карта"));
    });
    EXPECT_EQ(r.message, OrderSaver::STALE);
    EXPECT_EQ(count(db, "cash"), 0);
    EXPECT_EQ(repair_row(db, id).text(u"status"), "Новый");
    // The refusal has to close its transaction too; left open, it would take in whatever is
    // written next.
    EXPECT_EQ(db.transaction_depth(), 0);
}

// The question belongs to a stored order that changes to "Выдан" and has passed the field checks.
// One order goes through all cases, and the counter shows when it was asked.
TEST(OrderSaverHandover, AskedOnlyForAStoredOrderMovingToIssued) {
    SaverFixture fx;
    DB& db = fx.db();
    HandoverAnswer yes;
    const AskHandover confirm = yes.ask();
    // A reference, so it follows the counter as confirm is called; a copy would stay at 0.
    const int& asked = yes.asked;
    OrderForm n = intake_form();
    n.status = QStringLiteral("Выдан");
    const qint64 id = fx.save(n, confirm).repair_id;
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(repair_row(db, id).text(u"status"), "Новый");

    // A refused save asks nothing, so no money is booked for it.
    OrderForm f = fx.reopened(id);
    f.status = QStringLiteral("Выдан");
    f.model.clear();
    EXPECT_EQ(fx.save(f, confirm).message, OrderSaver::NEED_MODEL_ISSUE);
    EXPECT_EQ(asked, 0);

    // Declined: nothing saved.
    f = fx.reopened(id);
    f.status = QStringLiteral("Выдан");
    f.imei = QStringLiteral("123");
    // An answer without a payment method means the user declined the hand-over.
    HandoverAnswer no{std::nullopt};
    EXPECT_EQ(fx.save(f, no.ask()).kind, SaveResult::Kind::Cancelled);
    EXPECT_EQ(no.asked, 1);
    EXPECT_EQ(repair_row(db, id).text(u"imei"), "");
    EXPECT_EQ(count(db, "status_history"), 1);

    // The same form is saved again without reopening. Cancelling changed nothing in the database,
    // so the form is not stale.
    const SaveResult r = fx.save(f, confirm);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.issued);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(repair_row(db, id).text(u"issued_at"), "2026-12-20 10:30:00");

    // Already issued: not asked again.
    ASSERT_TRUE(fx.save(fx.reopened(id), confirm).ok());
    EXPECT_EQ(asked, 1);
}

// The debt asked and booked is the form's: typed cost, discount and paid, or the lines' total.
TEST(OrderSaverHandover, TheDebtIsWhatTheFormIsAboutToStore) {
    SaverFixture fx;
    DB& db = fx.db();
    const qint64 id = fx.create(intake_form());
    OrderForm f = fx.reopened(id);
    f.status = QStringLiteral("Выдан");
    f.gross = QStringLiteral("5000");
    f.discount = QStringLiteral("500");
    f.paid_amount = QStringLiteral("1000");
    f.payment_method = QStringLiteral("СБП");
    // Differs from the form's method on purpose: the form's is only offered in the question, and
    // the answer is what gets stored and booked.
    HandoverAnswer card{QStringLiteral("Карта")};
    const SaveResult r = fx.save(f, card.ask());
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(formats::money2(card.shown.debt), "3500.00");
    EXPECT_EQ(card.shown.preset_method, "СБП");  // the form's method
    EXPECT_EQ(r.booked, 3500);
    EXPECT_EQ(r.paid_amount, 4500);
    EXPECT_EQ(r.payment_method, "Карта");
    const Row row = repair_row(db, id);
    EXPECT_EQ(row.text(u"status"), "Выдан");
    EXPECT_EQ(row.real(u"final_cost"), 4500);
    EXPECT_EQ(row.real(u"paid_amount"), 4500);
    EXPECT_EQ(row.text(u"payment_status"), "Оплачено");
    EXPECT_EQ(row.text(u"payment_method"), "Карта");
    const auto cash = db.all("SELECT amount, repair_id, payment_method, comment FROM cash");
    // One row of 3500: the 1000 typed into the form raises the paid amount but is not booked as
    // cash.
    ASSERT_EQ(cash.size(), 1u);
    EXPECT_EQ(cash[0].real(u"amount"), 3500);
    EXPECT_EQ(cash[0].integer(u"repair_id"), id);
    EXPECT_EQ(cash[0].text(u"payment_method"), "Карта");
    EXPECT_EQ(cash[0].text(u"comment"), "Оплата заказа ZT-0001");
    // The audit row of the save lists the paid raise and the method with the status.
    const QString details = db.one("SELECT details FROM audit_log ORDER BY id DESC")->text(u"details");
    EXPECT_TRUE(details.contains("Статус: Новый → Выдан")) << details.toStdString();
    // Runs from the stored 0 straight to 4500; the typed 1000 does not appear as a step of its
    // own.
    EXPECT_TRUE(details.contains("Всего оплачено: 0.0 → 4500.0")) << details.toStdString();
    EXPECT_TRUE(details.contains("Способ оплаты: Не выбран → Карта")) << details.toStdString();

    // Lines added in the same save count as well.
    const qint64 second = fx.create(intake_form(QStringLiteral("ZT-0002")));
    f = fx.reopened(second);
    f.status = QStringLiteral("Выдан");
    f.lines = {service_line(1, 2000)};
    HandoverAnswer cash_answer;
    ASSERT_TRUE(fx.save(f, cash_answer.ask()).ok());
    EXPECT_EQ(cash_answer.shown.debt, 2000);
    EXPECT_EQ(repair_row(db, second).real(u"paid_amount"), 2000);
    // Filtered by order, since the table already holds the 3500 of the first one.
    EXPECT_EQ(db.scalar("SELECT SUM(amount) FROM cash WHERE repair_id = ?", {second}).toDouble(), 2000);
}

// With nothing owed the question is still asked, and nothing of the payment is written.
TEST(OrderSaverHandover, ATypedOverpaymentIsKeptAndBooksNothing) {
    SaverFixture fx;
    OrderForm n = intake_form();
    n.gross = QStringLiteral("1500");
    n.paid_amount = QStringLiteral("1000");
    const qint64 id = fx.create(n);
    OrderForm f = fx.reopened(id);
    f.status = QStringLiteral("Выдан");
    f.paid_amount = QStringLiteral("2000");
    // Above the cost but within the typed payment. Cutting the paid amount down to 1500 would
    // leave the prepayment larger than what was paid.
    f.prepayment = 1800;
    HandoverAnswer card{QStringLiteral("Карта")};
    const SaveResult r = fx.save(f, card.ask());
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(card.asked, 1);
    EXPECT_EQ(card.shown.debt, 0);
    const Row row = repair_row(fx.db(), id);
    EXPECT_EQ(row.real(u"paid_amount"), 2000);
    // The answer was "Карта", but with nothing booked the method of the order stays as it was.
    EXPECT_EQ(row.text(u"payment_method"), "Не выбран");
    EXPECT_EQ(count(fx.db(), "cash"), 0);
}

// The ticket is compared after trimming. The phone, type and model are all new, so anything
// written before the refusal would show up in one of the counts.
TEST(OrderSaverAtomic, DuplicateTicketLeavesNothingBehind) {
    SaverFixture fx;
    DB& db = fx.db();
    fx.create(intake_form());
    const qint64 types = count(db, "device_types"), models = count(db, "device_models");
    const qint64 audits = count(db, "audit_log"), history = count(db, "status_history");

    OrderForm f = intake_form(QStringLiteral(" ZT-0001 "));
    f.customer_phone = QStringLiteral("+7 000");
    f.device_type = QStringLiteral("Дрон");
    f.model = QStringLiteral("Mavic");
    const SaveResult r = fx.save(f);
    EXPECT_EQ(r.kind, SaveResult::Kind::Refused);
    EXPECT_EQ(r.message, OrderSaver::DUPLICATE_TICKET);
    EXPECT_EQ(count(db, "repairs"), 1);
    EXPECT_EQ(count(db, "customers"), 1);
    EXPECT_EQ(count(db, "device_types"), types);
    EXPECT_EQ(count(db, "device_models"), models);
    EXPECT_EQ(count(db, "audit_log"), audits);
    EXPECT_EQ(count(db, "status_history"), history);
    EXPECT_EQ(db.transaction_depth(), 0);
}

// Makes the last write fail, when the order, customer, catalogue and history have already been
// written inside the transaction.
TEST(OrderSaverAtomic, AFailureLateInTheSaveRollsEverythingBack) {
    SaverFixture fx;
    DB& db = fx.db();
    const qint64 id = fx.create(intake_form());
    // Moves the time on, so that a surviving update would show 10:31 in updated_at.
    fx.tdb.clock.advance(60);
    // The audit row is the last write of a save.
    db.exec_script(
        "CREATE TEMP TRIGGER no_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'диск полон'); END");
    OrderForm f = fx.reopened(id);
    f.status = QStringLiteral("Диагностика");
    f.customer_name = QStringLiteral("Другое имя");
    f.device_type = QStringLiteral("Дрон");
    const SaveResult r = fx.save(f);
    // An error from the database is reported as Failed with its own text, unlike Refused, which
    // stands for a broken rule with a fixed message.
    EXPECT_EQ(r.kind, SaveResult::Kind::Failed);
    EXPECT_EQ(r.message, "диск полон");
    const Row row = repair_row(db, id);
    EXPECT_EQ(row.text(u"status"), "Новый");
    EXPECT_EQ(row.text(u"updated_at"), "2026-12-20 10:30:00");
    EXPECT_EQ(db.one("SELECT full_name FROM customers")->text(u"full_name"), "Иванов Иван");
    EXPECT_FALSE(db.one("SELECT id FROM device_types WHERE name = 'Дрон'"));
    EXPECT_EQ(count(db, "status_history"), 1);
}

// The lines add up to 59.699999999999996 in binary; a prepayment of the whole 59.70 fits into
// what the hand-over leaves paid.
TEST(OrderSaverHandover, APrepaymentOfTheWholeCostFitsToTheKopeck) {
    SaverFixture fx;
    OrderForm f = fx.reopened(fx.create(intake_form()));
    f.lines = {service_line(3, 19.9)};
    const qint64 id = fx.save(f).repair_id;
    f = fx.reopened(id);
    f.status = QStringLiteral("Выдан");
    f.paid_amount = QStringLiteral("59.7");
    f.prepayment = 59.7;
    HandoverAnswer yes;
    const SaveResult r = fx.save(f, yes.ask());
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    const Row row = repair_row(fx.db(), id);
    // Exact comparison: the lines' raw sum of 59.699999999999996 would fail here.
    EXPECT_EQ(row.real(u"paid_amount"), 59.7);
    EXPECT_EQ(row.real(u"prepayment"), 59.7);
    EXPECT_EQ(row.text(u"payment_status"), "Оплачено");
}
