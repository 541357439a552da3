// What the counter types: a phone of another customer, tickets in another letter case, dates
// typed the Russian way.
#include <gtest/gtest.h>

#include "order_fixture.h"
#include "orders/order_saver.h"

// Each case starts with Anna stored under the phone that is then typed, and checks whether a
// question is asked, what is saved and what her record holds afterwards.
TEST(OrderSaverCustomer, APhoneOfAnotherNameAsksWhoseOrderItIs) {
    struct Case {
        std::optional<YesNoCancel> answer;  // none: no question expected
        const char* typed_name;
        const char* typed_email;
        bool saved;
        // Customers in the table after the save: 1 means that Anna was used or nothing was
        // written, 2 that a new customer was added.
        int customers;
        // Anna's stored name and e-mail after the save, also checked when the order went to
        // someone else or was cancelled.
        const char* anna_name;
        const char* anna_email;
    };
    // Yes puts the order on Anna and replaces her name, but an empty typed e-mail keeps the stored
    // one. No adds a second customer with the same phone. The same name, even with spaces around
    // it, raises no question, and a new e-mail is then taken over silently.
    const Case cases[] = {
        {YesNoCancel::Yes, "Новиков Пётр", "", true, 1, "Новиков Пётр", "anna@example.ru"},
        {YesNoCancel::Yes, "Новиков Пётр", "petr@example.ru", true, 1, "Новиков Пётр", "petr@example.ru"},
        {YesNoCancel::No, "Новиков Пётр", "", true, 2, "Новикова Анна", "anna@example.ru"},
        {YesNoCancel::Cancel, "Новиков Пётр", "", false, 1, "Новикова Анна", "anna@example.ru"},
        {std::nullopt, " Новикова Анна ", "", true, 1, "Новикова Анна", "anna@example.ru"},
        {std::nullopt, "Новикова Анна", "new@example.ru", true, 1, "Новикова Анна", "new@example.ru"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed_name) + " / " + c.typed_email);
        SaverFixture fx;
        DB& db = fx.db();
        // Inserted by SQL with fixed values, so her record does not depend on the saver being
        // tested.
        const qint64 anna = db.exec(
                                  "INSERT INTO customers(full_name, phone, email, created_at) VALUES('Новикова Анна', "
                                  "'+7 900 555-00-11', 'anna@example.ru', '2026-01-01 00:00:00')")
                                .last_insert_id;
        OrderForm f = intake_form();
        f.customer_name = QString::fromUtf8(c.typed_name);
        f.customer_phone = QStringLiteral("+7 900 555-00-11");
        f.customer_email = QString::fromUtf8(c.typed_email);
        // An answer is queued just where a question is expected; the list of questions checked
        // below shows whether one was asked.
        if (c.answer) fx.customer_answers = {*c.answer};
        const SaveResult r = fx.save(f);
        if (c.answer)
            EXPECT_EQ(fx.customer_questions,
                      QStringList{"Телефон +7 900 555-00-11 уже записан на клиента «Новикова Анна». Записать заказ на "
                                  "этого клиента и заменить имя на «Новиков Пётр»?"});
        else
            EXPECT_TRUE(fx.customer_questions.isEmpty());
        EXPECT_EQ(r.ok(), c.saved);
        if (!c.saved) {
            EXPECT_EQ(r.kind, SaveResult::Kind::Cancelled);
            // Cancelling stores no order, and the customer checks below show that Anna is
            // unchanged too.
            EXPECT_EQ(count(db, "repairs"), 0);
        }
        EXPECT_EQ(count(db, "customers"), c.customers);
        const Row a = *db.one("SELECT * FROM customers WHERE id = ?", {anna});
        EXPECT_EQ(a.text(u"full_name"), QString::fromUtf8(c.anna_name));
        EXPECT_EQ(a.text(u"email"), QString::fromUtf8(c.anna_email));
        // With one customer left, the order must belong to Anna's existing row and not to a
        // replacement with a new id.
        if (c.saved && c.customers == 1) EXPECT_EQ(r.customer_id, anna);
        if (c.saved && c.customers == 2) {
            // Read through the id the save returned, so the order is known to be tied to the new
            // customer and not to Anna.
            const Row p = *db.one("SELECT * FROM customers WHERE id = ?", {r.customer_id});
            EXPECT_EQ(p.text(u"full_name"), "Новиков Пётр");
            EXPECT_EQ(p.text(u"phone"), "+7 900 555-00-11");
        }
    }
}

TEST(OrderSaverChecks, ATicketEqualToAStoredOneIgnoringCaseIsTaken) {
    // The Cyrillic pair matters because SQLite's built-in case folding covers ASCII letters alone.
    // The last pair shows that spaces around a typed ticket are ignored as well.
    const std::pair<const char*, const char*> cases[] = {
        {"ZT-0002", "zt-0002"}, {"zt-0002", "ZT-0002"},   {"ZT-0002", "Zt-0002"},
        {"ЗТ-0002", "зт-0002"}, {"ZT-0002", " ZT-0002 "},
    };
    for (const auto& [stored, typed] : cases) {
        SCOPED_TRACE(std::string(stored) + " / " + typed);
        SaverFixture fx;
        fx.create(intake_form(QString::fromUtf8(stored)));
        OrderForm f = intake_form(QString::fromUtf8(typed));
        // On its own this name would raise the question about the phone, so the ticket check has
        // to come before that question.
        f.customer_name = QStringLiteral("Другой");  // the phone's customer has another name
        const SaveResult r = fx.save(f);
        EXPECT_EQ(r.kind, SaveResult::Kind::Refused);
        EXPECT_EQ(r.message, OrderSaver::DUPLICATE_TICKET);
        EXPECT_TRUE(fx.customer_questions.isEmpty());  // nothing asked for a save that is refused
        EXPECT_EQ(count(fx.db(), "repairs"), 1);
    }
}

TEST(OrderSaverChecks, AFileThatAlreadyHoldsATicketPairKeepsSavingBoth) {
    SaverFixture fx;
    const qint64 upper = fx.create(intake_form(QStringLiteral("ZT-0005")));
    // Written by an older version, which took tickets of another case as new ones.
    const qint64 lower = fx.db()
                             .exec(
                                 "INSERT INTO repairs(ticket_no, customer_id, device_type, model, issue, status, "
                                 "received_at, created_at, updated_at) SELECT 'zt-0005', customer_id, device_type, "
                                 "model, issue, status, received_at, created_at, updated_at FROM repairs WHERE id = ?",
                                 {upper})
                             .last_insert_id;
    // Each ticket matches the other order's when case is ignored. A save that leaves its own
    // ticket unchanged must still pass, or neither order could be edited again.
    for (const qint64 id : {upper, lower}) {
        OrderForm f = fx.reopened(id);
        f.diagnostics = QStringLiteral("Проверено");
        const SaveResult r = fx.save(f);
        EXPECT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_EQ(repair_row(fx.db(), id).text(u"diagnostics"), "Проверено");
    }
    // Both spellings carry the number 5, so the next one is 6 and the pair does not use up two
    // numbers.
    EXPECT_EQ(fx.db().next_ticket(), "ZT-0006");
}

TEST(OrderSaverChecks, TypedDatesAreStoredInIsoFormOrRefusedNamingTheField) {
    struct Case {
        const char* received;
        const char* due;
        // Decides which half of the loop runs: with a message the save must be refused, without
        // one the stored dates are compared.
        const char* message;  // empty: saved
        const char* stored_received;
        const char* stored_due;
    };
    // The day is read first, so 1.2.2027 is 1 February. Dots, slashes and dashes work, as do a
    // two-digit year and spaces around the date. A date must exist in the calendar: 2026 is no
    // leap year and April has 30 days, so 29.02.2026 and 31.04.2026 are refused like plain words.
    const Case cases[] = {
        {"21.12.2026", "", "", "2026-12-21", ""},
        {"2026-12-21", "28/12/26", "", "2026-12-21", "2026-12-28"},
        {" 1.2.2027 ", " 15-02-2027 ", "", "2027-02-01", "2027-02-15"},
        {"", "", "", "2026-12-20", ""},  // an empty intake date is today
        {"завтра", "", "Проверьте поле «Дата приёма»: введите дату в виде ДД.ММ.ГГГГ или ГГГГ-ММ-ДД.", "", ""},
        {"29.02.2026", "", "Проверьте поле «Дата приёма»: введите дату в виде ДД.ММ.ГГГГ или ГГГГ-ММ-ДД.", "", ""},
        {"21.12.2026", "через неделю", "Проверьте поле «Плановая дата»: введите дату в виде ДД.ММ.ГГГГ или ГГГГ-ММ-ДД.",
         "", ""},
        {"21.12.2026", "31.04.2026", "Проверьте поле «Плановая дата»: введите дату в виде ДД.ММ.ГГГГ или ГГГГ-ММ-ДД.",
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.received) + " / " + c.due);
        SaverFixture fx;
        OrderForm f = intake_form();
        f.received_at = QString::fromUtf8(c.received);
        f.due_date = QString::fromUtf8(c.due);
        const SaveResult r = fx.save(f);
        // Tests the first character, which is zero for an empty message.
        if (*c.message) {
            EXPECT_EQ(r.kind, SaveResult::Kind::Refused);
            EXPECT_EQ(r.message, QString::fromUtf8(c.message));
            // Counts cannot be negative, so a sum of 0 means that both tables are empty: a refused
            // date must not leave a customer behind without an order.
            EXPECT_EQ(count(fx.db(), "repairs") + count(fx.db(), "customers"), 0);
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        const Row row = repair_row(fx.db(), r.repair_id);
        EXPECT_EQ(row.text(u"received_at"), QString::fromLatin1(c.stored_received));
        EXPECT_EQ(row.text(u"due_date"), QString::fromLatin1(c.stored_due));
    }
}

TEST(OrderSaverChecks, StoredDatesOfAnOlderVersionKeepSaving) {
    SaverFixture fx;
    const qint64 id = fx.create(intake_form());
    // Typed the Russian way into a version that stored the text as it was.
    fx.db().exec("UPDATE repairs SET received_at = '21.12.2026', due_date = 'к пятнице' WHERE id = ?", {id});
    OrderForm f = fx.reopened(id);
    // Set by hand, so the typed text equals the stored one whatever the reopened form holds in
    // this field.
    f.due_date = QStringLiteral("к пятнице");
    ASSERT_TRUE(fx.save(f).ok());
    // The first date shows that old text is converted on the next save even when nobody has edited
    // that field.
    Row row = repair_row(fx.db(), id);
    EXPECT_EQ(row.text(u"received_at"), "2026-12-21");  // a date it reads is stored in ISO form
    EXPECT_EQ(row.text(u"due_date"), "к пятнице");      // a text it cannot read stays while untouched
    // The text now differs from the stored one, so it is checked like new input and refused. The
    // exception covers unchanged old values, not unreadable dates in general.
    f.due_date = QStringLiteral("к субботе");
    EXPECT_EQ(fx.save(f).message, OrderSaver::BAD_DUE_DATE);
}
