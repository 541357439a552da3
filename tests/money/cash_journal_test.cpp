/*
 * Tests the cash journal on a test database: adding a row from typed text, listing with totals,
 * and deleting. Typed amounts pass through add_cash, which either stores a row or returns a
 * warning and stores nothing. Rows that add_cash would not produce, such as another kind or an
 * order payment, are inserted by SQL. The journal's clock is the one in TestDb, which makes the
 * stored dates predictable.
 */
#include "money/cash_journal.h"

#include <gtest/gtest.h>

#include "support/test_db.h"

namespace {

// GoogleTest builds a new fixture for each test, so each starts with its own TestDb and row ids
// begin at 1. The tests on row ids below rely on that.
class CashJournalTest : public ::testing::Test {
protected:
    DB& db() { return tdb.db(); }
    // Adds a row as user 3, who must come back in created_by. The amount is passed as typed text,
    // because parsing it is part of what is tested.
    CashAddResult add(const QString& kind, const QString& amount, const QString& comment = {}) {
        return CashJournal::add_cash(db(), tdb.clock, 3, kind, amount, comment);
    }
    TestDb tdb;
};

TEST_F(CashJournalTest, ManualEntryReadsTheAmountAsTyped) {
    struct Case {
        const char* typed;
        // No value means the text must be refused. It differs from 0.0, which is what an empty
        // field stores.
        std::optional<double> stored;
    };
    // A comma works as the decimal point and outer blanks are ignored, but a blank inside the
    // number is refused. Rounding works on the binary value: 10.125 is held exactly, so the tie
    // goes to the even digit and gives 10.12, while 0.005 is held slightly above its decimal value
    // and gives 0.01.
    const Case cases[] = {
        {"", 0.0},
        {"12,5", 12.5},
        {" 1500 ", 1500.0},
        {"-200", -200.0},
        {"abc", std::nullopt},
        {"1 500", std::nullopt},
        {"1e999", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        // beyond the amount bound: two such rows would make the totals "inf"
        {"1e308", std::nullopt},
        {"999999999999.99", 999999999999.99},
        // stored to the kopeck
        {"10,125", 10.12},
        {"0.005", 0.01},
    };
    for (const Case& c : cases) {
        // Clears the row of the previous case, so that the row count below speaks for this case
        // alone.
        db().exec("DELETE FROM cash");
        const CashAddResult r = add(CASH_EXPENSE, QString::fromUtf8(c.typed), QStringLiteral("  за аренду  "));
        const auto rows = db().all("SELECT * FROM cash");
        // A refusal has three signs that must agree: no id, the warning text and an empty table.
        if (!c.stored) {
            EXPECT_FALSE(r.id) << c.typed;
            EXPECT_EQ(r.warning, "Введите сумму.") << c.typed;
            EXPECT_TRUE(rows.empty()) << c.typed;
            continue;
        }
        ASSERT_EQ(rows.size(), 1u) << c.typed;
        EXPECT_EQ(r.id, rows[0].integer(u"id"));
        EXPECT_DOUBLE_EQ(rows[0].real(u"amount"), *c.stored) << c.typed;
        EXPECT_EQ(rows[0].text(u"kind"), "Расход");
        EXPECT_EQ(rows[0].text(u"category"), "Прочее");
        // A manual entry belongs to no order, so repair_id is NULL rather than 0.
        EXPECT_TRUE(rows[0].is_null(u"repair_id"));
        EXPECT_EQ(rows[0].text(u"comment"), "за аренду");
        EXPECT_EQ(rows[0].integer(u"created_by"), 3);
        // Both dates come from the test clock, which stands at 2026-12-20 10:30, and not from the
        // system time.
        EXPECT_EQ(rows[0].text(u"entry_date"), "2026-12-20");
        EXPECT_EQ(rows[0].text(u"created_at"), "2026-12-20 10:30:00");
        EXPECT_EQ(rows[0].text(u"payment_method"), "Не выбран");
    }
}

TEST_F(CashJournalTest, TotalsAddEachKindAndANegativeAmountLowersItsKind) {
    add(CASH_INCOME, QStringLiteral("1500"));
    add(CASH_INCOME, QStringLiteral("12,5"));
    add(CASH_EXPENSE, QStringLiteral("200"));
    add(CASH_EXPENSE, QStringLiteral("-50.25"));
    // This kind is neither income nor expense. The row is listed, but its 99 enters neither total.
    db().exec(
        "INSERT INTO cash(entry_date, kind, category, amount, created_at) VALUES('2026-01-01', 'Другое', 'x', 99, '')");
    const CashListing l = CashJournal::recent(db());
    EXPECT_EQ(l.rows.size(), 5u);
    // Income is 1500 + 12.5 = 1512.50. Expense is 200 - 50.25 = 149.75, as the negative row lowers
    // its own kind and does not move to income. The rest is 1512.50 - 149.75 = 1362.75.
    EXPECT_EQ(l.totals_text(), "Доход: 1512.50   Расход: 149.75   Остаток: 1362.75");
    // Amounts are shown as stored, in their shortest text (the REAL column keeps 99 as 99.0).
    QStringList shown;
    for (const CashEntry& e : l.rows) shown << e.amount_text();
    // The order follows insertion, newest first: the row with 99 leads although its entry date is
    // the oldest.
    EXPECT_EQ(shown, (QStringList{"99.0", "-50.25", "200.0", "12.5", "1500.0"}));
}

// The list stops at the newest 500 rows and says so; the totals are the till's: every row.
TEST_F(CashJournalTest, TheNewest500RowsAreListedAndEveryRowIsCounted) {
    // The oldest rows are large, so leaving them out of the totals would show.
    db().exec(
        "INSERT INTO cash(entry_date, kind, category, amount, created_at) "
        "VALUES('2026-01-01', 'Доход', 'Прочее', 1000000, '')");
    db().exec(
        "INSERT INTO cash(entry_date, kind, category, amount, created_at) "
        "VALUES('2026-01-01', 'Расход', 'Прочее', 2000.25, '')");
    {
        // One transaction spares a commit for each of the 499 inserts. The commit has to come
        // before the listing is read.
        Transaction tx(db());
        for (int i = 0; i < 499; ++i)
            db().exec(
                "INSERT INTO cash(entry_date, kind, category, amount, created_at) "
                "VALUES('2026-01-02', 'Доход', 'Прочее', 1, '')");
        tx.commit();
    }
    CashListing l = CashJournal::recent(db());
    // Ids run from 1 to 501, and the list holds 501 down to 2. Row 1 with its 1000000 is not
    // listed but still counts: 1000000 + 499 = 1000499.
    ASSERT_EQ(l.rows.size(), 500u);
    EXPECT_EQ(l.all_rows, 501);
    EXPECT_EQ(l.rows.front().id, 501);
    EXPECT_EQ(l.rows.back().id, 2);
    EXPECT_EQ(l.totals_text(), "Доход: 1000499.00   Расход: 2000.25   Остаток: 998498.75");
    EXPECT_EQ(l.listed_text(), "Показаны последние 500 записей из 501");

    // With 500 rows left the list is complete, so the notice becomes empty. The totals lose the
    // million: 499 - 2000.25 = -1501.25.
    db().exec("DELETE FROM cash WHERE id = 1");
    l = CashJournal::recent(db());
    EXPECT_EQ(l.rows.size(), 500u);
    EXPECT_EQ(l.totals_text(), "Доход: 499.00   Расход: 2000.25   Остаток: -1501.25");
    EXPECT_EQ(l.listed_text(), "");
}

TEST_F(CashJournalTest, DeletingAnOrderPaymentLeavesTheOrderPaid) {
    const qint64 customer =
        db().exec("INSERT INTO customers(full_name, phone, created_at) VALUES('Клиент', '1', '')").last_insert_id;
    const qint64 order = db().exec(
                                 "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, "
                                 "final_cost, paid_amount, payment_status, received_at, created_at, updated_at) "
                                 "VALUES('ZT-0001', ?, 'Ноутбук', 'x', 'Выдан', 1000, 1000, 'Оплачено', '', '', '')",
                                 {customer})
                             .last_insert_id;
    // The payment is 600 while the order says 1000 paid. If deletion recalculated or reduced the
    // paid sum, the check below would see a value other than 1000.
    const qint64 row = db().exec(
                               "INSERT INTO cash(entry_date, kind, category, amount, repair_id, comment, created_at) "
                               "VALUES('2026-12-20', 'Доход', 'Оплата ремонта', 600, ?, 'Оплата заказа ZT-0001', '')",
                               {order})
                           .last_insert_id;
    // Deletion removes the journal row alone. The order it points to keeps its paid amount and its
    // payment status.
    CashJournal::delete_cash(db(), row);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM cash").toLongLong(), 0);
    const auto o = db().one("SELECT paid_amount, payment_status FROM repairs WHERE id = ?", {order});
    EXPECT_DOUBLE_EQ(o->real(u"paid_amount"), 1000);
    EXPECT_EQ(o->text(u"payment_status"), "Оплачено");
}

}  // namespace
