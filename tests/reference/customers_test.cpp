#include <gtest/gtest.h>

#include "reference/customers.h"
#include "support/test_db.h"

TEST(Customers, AddNeedsNameAndPhoneAfterTrimming) {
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
    EXPECT_EQ(t->scalar("SELECT COUNT(*) FROM customers").toLongLong(), 1);
}

TEST(Customers, StoresTrimmedTextsWithTimeAndListsNewestFirst) {
    TestDb t;
    Customers c(t.db(), t.clock);
    const auto first = c.add_customer("  Петров Пётр ", " 8 900 111-22-33 ", "", "");
    t.clock.advance(60);
    const auto second = c.add_customer("Петров Пётр", "8 900 111-22-33", " p@example.ru ", "  звонить вечером ");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);  // nothing about a customer is unique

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

    const auto stored = t->one("SELECT created_at, phone2 FROM customers WHERE id = ?", {*first});
    EXPECT_EQ(stored->text(u"created_at"), "2026-12-20 10:30:00");
    EXPECT_EQ(stored->text(u"phone2"), "");
    EXPECT_EQ(t->one("SELECT created_at FROM customers WHERE id = ?", {*second})->text(u"created_at"),
              "2026-12-20 10:31:00");
}
