// Order payments through the till: what a save books, and what it does not.
#include <gtest/gtest.h>

#include "../orders/order_fixture.h"
#include "money/till_payments.h"

namespace {

struct CashRow {
    QString comment;
    double amount;
    QString method;
};

// Sorted by id, so the rows come in the order they were booked and can be compared by position.
std::vector<CashRow> cash_rows(DB& db) {
    std::vector<CashRow> out;
    for (const Row& r : db.all("SELECT comment, amount, payment_method FROM cash ORDER BY id"))
        out.push_back({r.text(u"comment"), r.real(u"amount"), r.text(u"payment_method")});
    return out;
}

TEST(TillPayments, OnlyTheAdministratorTurnsItOnAndItIsOffByDefault) {
    TestDb t;
    EXPECT_FALSE(TillPayments::enabled(t.db()));
    // The setter returns the refusal text, or nothing on success, which is why the successful
    // calls below are checked with EXPECT_FALSE.
    EXPECT_EQ(TillPayments::set_enabled(t.db(), QStringLiteral("manager"), true), TillPayments::ADMIN_ONLY);
    EXPECT_FALSE(TillPayments::enabled(t.db()));
    EXPECT_FALSE(TillPayments::set_enabled(t.db(), QStringLiteral("admin"), true));
    EXPECT_TRUE(TillPayments::enabled(t.db()));
    EXPECT_FALSE(TillPayments::set_enabled(t.db(), QStringLiteral("admin"), false));
    EXPECT_FALSE(TillPayments::enabled(t.db()));
}

// A save books the new paid amount less the one stored before: 500, then 1200.5 - 500 = 700.5,
// then 1000 - 1200.5 = -200.5. Each row takes the method on the form at that moment, and earlier
// rows are not changed.
TEST(TillPayments, EachChangeOfThePaidAmountIsBookedWithTheFormsMethod) {
    SaverFixture fx;
    ASSERT_FALSE(TillPayments::set_enabled(fx.db(), QStringLiteral("admin"), true));
    // One form is used throughout. The first save creates the order and fills in repair_id, so the
    // later ones update that same order.
    OrderForm f = intake_form();
    f.gross = QStringLiteral("3000");
    f.paid_amount = QStringLiteral("500");
    f.payment_method = QStringLiteral("Карта");
    ASSERT_TRUE(fx.save(f).ok());
    f.paid_amount = QStringLiteral("1200,5");
    f.payment_method = QStringLiteral("СБП");
    ASSERT_TRUE(fx.save(f).ok());
    f.paid_amount = QStringLiteral("1000");
    f.payment_method = QStringLiteral("Наличные");
    ASSERT_TRUE(fx.save(f).ok());
    // The paid amount stays at 1000, so this save must book no row, not one of 0.
    f.diagnostics = QStringLiteral("Без изменения оплаты");
    ASSERT_TRUE(fx.save(f).ok());
    // The hand-over books what is left, as without the setting.
    f.status = QStringLiteral("Выдан");
    HandoverAnswer answer;
    answer.method = QStringLiteral("Банковский перевод");
    // The answer is passed as a callback and keeps what it was asked, so the debt shown can be
    // checked afterwards: 3000 - 1000 = 2000.
    ASSERT_TRUE(fx.save(f, answer.ask()).ok());
    EXPECT_EQ(answer.shown.debt, 2000);

    const auto rows = cash_rows(fx.db());
    // Five saves, four rows: the one without a change in payment left no trace.
    ASSERT_EQ(rows.size(), 4u);
    const CashRow expected[] = {{"Оплата заказа ZT-0001", 500, "Карта"},
                                {"Оплата заказа ZT-0001", 700.5, "СБП"},
                                {"Исправление оплаты заказа ZT-0001", -200.5, "Наличные"},
                                {"Оплата заказа ZT-0001", 2000, "Банковский перевод"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].comment, expected[i].comment) << i;
        EXPECT_EQ(rows[i].amount, expected[i].amount) << i;
        EXPECT_EQ(rows[i].method, expected[i].method) << i;
    }
    for (const Row& r : fx.db().all("SELECT kind, category, repair_id FROM cash")) {
        // The correction is also income, with a negative amount. Booked as an expense, it would be
        // subtracted twice.
        EXPECT_EQ(r.text(u"kind"), "Доход");
        EXPECT_EQ(r.text(u"category"), "Оплата ремонта");
        EXPECT_EQ(r.integer(u"repair_id"), *f.repair_id);
    }
    // 500 + 700.5 - 200.5 + 2000 = 3000. While the setting is on from the first save, the till and
    // the order must agree.
    EXPECT_EQ(fx.db().scalar("SELECT TOTAL(amount) FROM cash").toDouble(),
              repair_row(fx.db(), *f.repair_id).real(u"paid_amount"));
}

// Goes through a save with the setting off, one refused by the form check and one broken by the
// database, then a good one. The paid amount of 800 stays on the form until the last save.
TEST(TillPayments, OffTheSaveBooksNothingAndARefusedSaveBooksNothing) {
    SaverFixture fx;
    OrderForm f = intake_form();
    f.gross = QStringLiteral("3000");
    f.paid_amount = QStringLiteral("500");
    ASSERT_TRUE(fx.save(f).ok());
    EXPECT_EQ(count(fx.db(), "cash"), 0);

    ASSERT_FALSE(TillPayments::set_enabled(fx.db(), QStringLiteral("admin"), true));
    f.paid_amount = QStringLiteral("800");
    f.issue.clear();  // refused: nothing is booked
    EXPECT_EQ(fx.save(f).kind, SaveResult::Kind::Refused);
    EXPECT_EQ(count(fx.db(), "cash"), 0);
    // A failing write later in the save takes the booked row back with it.
    fx.db().exec_script(
        "CREATE TEMP TRIGGER injected BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // The form has to be valid again, or the save would be refused before it reached the failing
    // write.
    f.issue = QStringLiteral("Не включается");
    // Failed means that the database broke off the save; Refused means that the form was not
    // accepted.
    EXPECT_EQ(fx.save(f).kind, SaveResult::Kind::Failed);
    EXPECT_EQ(count(fx.db(), "cash"), 0);
    // The order is rolled back as well. If 800 had stayed, the next save would find no difference
    // and book nothing.
    EXPECT_EQ(repair_row(fx.db(), *f.repair_id).real(u"paid_amount"), 500);
    fx.db().exec_script("DROP TRIGGER injected");
    ASSERT_TRUE(fx.save(f).ok());
    // Only what was paid from then on: 300, not the 500 paid before.
    EXPECT_EQ(fx.db().scalar("SELECT TOTAL(amount) FROM cash").toDouble(), 300);
}

}  // namespace
