#include <gtest/gtest.h>

#include "order_fixture.h"
#include "orders/handover.h"
#include "orders/order_list.h"
#include "orders/payment_rules.h"

namespace {
qint64 priced_order(SaverFixture& fx, const char* cost, const char* paid) {
    OrderForm f = intake_form();
    f.gross = QString::fromLatin1(cost);
    f.paid_amount = QString::fromLatin1(paid);
    return fx.create(f);
}

// Hands the stored order over from the list, paying in cash.
OrderList::StatusChange hand_over_from_list(SaverFixture& fx, qint64 id) {
    return OrderList::change_status(
        fx.db(), fx.tdb.clock, 1, id, QStringLiteral("Выдан"), COMMENT_QUICK_STATUS,
        [](const HandoverInfo&) { return std::optional<QString>(QStringLiteral("Наличные")); });
}
}  // namespace

TEST(Handover, DebtAndPresetMethod) {
    SaverFixture fx;
    DB& db = fx.db();
    const qint64 id = priced_order(fx, "1500", "400");
    auto info = Handover::read(db, id);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ticket_no, "ZT-0001");
    EXPECT_DOUBLE_EQ(info->debt, 1100);
    EXPECT_EQ(info->preset_method, "Наличные");  // "Не выбран" is not offered
    db.exec("UPDATE repairs SET payment_method = 'СБП', paid_amount = 2000 WHERE id = ?", {id});
    info = Handover::read(db, id);
    EXPECT_EQ(info->preset_method, "СБП");
    EXPECT_DOUBLE_EQ(info->debt, 0);  // overpaid: never negative
    EXPECT_FALSE(Handover::read(db, 999));
}

// The debt is counted as the payment status counts it: both figures to the kopeck first.
TEST(Handover, DebtIsCountedInKopecks) {
    struct Case {
        double final_cost, paid, debt;
    };
    const Case cases[] = {
        {1500, 400, 1100},
        {10.125, 0, 10.12},              // half to even on the binary value
        {46.650000000000006, 46.65, 0},  // binary noise of 3 x 15.55
        {46.65, 46.64, 0.01},
        {6023.325, 1807, 4216.32},
        {100, 100.004, 0},
        {0.1 + 0.2, 0.3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Handover::debt(c.final_cost, c.paid), c.debt) << c.final_cost << " - " << c.paid;
        // Paying the debt leaves the order paid in the payment status's eyes.
        EXPECT_EQ(
            PaymentRules::payment_status(formats::round2(c.paid) + Handover::debt(c.final_cost, c.paid), c.final_cost),
            "Оплачено")
            << c.final_cost;
    }
}

// 1.5 x 6.75 = 10.125: the final cost is stored to the kopeck (10.12), the hand-over books the
// 10.12 it shows and the order ends paid; a second hand-over books nothing.
TEST(Handover, AHalfKopeckTotalEndsPaidWithOneCashRow) {
    SaverFixture fx;
    DB& db = fx.db();
    OrderForm f = fx.reopened(fx.create(intake_form()));
    f.lines = {service_line(1.5, 6.75)};
    const SaveResult saved = fx.save(f);
    ASSERT_TRUE(saved.ok()) << saved.message.toStdString();
    EXPECT_EQ(repair_row(db, saved.repair_id).real(u"final_cost"), 10.12);
    EXPECT_EQ(hand_over_from_list(fx, saved.repair_id), OrderList::StatusChange::Changed);
    const Row row = repair_row(db, saved.repair_id);
    EXPECT_EQ(row.text(u"payment_status"), "Оплачено");
    EXPECT_EQ(row.real(u"paid_amount"), 10.12);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM cash").toLongLong(), 1);
    EXPECT_EQ(db.scalar("SELECT amount FROM cash").toDouble(), 10.12);
    EXPECT_EQ(Handover::read(db, saved.repair_id)->debt, 0);
}

// 2 x 1500 + 2 x 1500 + 1.5 x 15.55 with 1807 paid, handed over in the editor: "Оплачено",
// one cash row, nothing owed afterwards.
TEST(Handover, EditorHandOverOfAnOddLineTotalEndsPaid) {
    SaverFixture fx;
    DB& db = fx.db();
    const qint64 id = fx.create(intake_form());
    OrderForm f = fx.reopened(id);
    f.lines = {service_line(2, 1500), service_line(2, 1500), service_line(1.5, 15.55)};
    f.paid_amount = QStringLiteral("1807");
    ASSERT_TRUE(fx.save(f).ok());
    EXPECT_EQ(repair_row(db, id).text(u"payment_status"), "Частично");
    f = fx.reopened(id);
    f.status = QStringLiteral("Выдан");
    HandoverAnswer yes;
    const SaveResult r = fx.save(f, yes.ask());
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    const Row row = repair_row(db, id);
    EXPECT_EQ(row.text(u"payment_status"), "Оплачено");
    EXPECT_EQ(formats::kopecks(row.real(u"paid_amount")), formats::kopecks(row.real(u"final_cost")));
    EXPECT_EQ(formats::money2(yes.shown.debt), formats::money2(row.real(u"final_cost") - 1807));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM cash").toLongLong(), 1);
    EXPECT_EQ(Handover::read(db, id)->debt, 0);
    // Back and forth through the list: the next hand-over books no kopeck.
    ASSERT_EQ(OrderList::change_status(db, fx.tdb.clock, 1, id, QStringLiteral("Готов"), COMMENT_QUICK_STATUS, {}),
              OrderList::StatusChange::Changed);
    EXPECT_EQ(hand_over_from_list(fx, id), OrderList::StatusChange::Changed);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM cash").toLongLong(), 1);
}

// Three parts at 15.55 add up to 46.650000000000006 in binary; the customer who paid 46.65
// owes nothing. The order is paid and the hand-over books no cash row of a fraction of a kopeck.
TEST(Handover, ADebtBelowHalfAKopeckIsNoDebt) {
    SaverFixture fx;
    DB& db = fx.db();
    const qint64 part = add_stock(db, QStringLiteral("Винт"), 10, 15.55);
    OrderForm f = fx.reopened(priced_order(fx, "0", "0"));
    f.lines = {part_line(part, 3, 15.55)};
    f.paid_amount = QStringLiteral("46.65");
    const SaveResult saved = fx.save(f);
    ASSERT_TRUE(saved.ok()) << saved.message.toStdString();
    EXPECT_EQ(repair_row(db, saved.repair_id).text(u"payment_status"), "Оплачено");
    EXPECT_EQ(Handover::read(db, saved.repair_id)->debt, 0);
    EXPECT_EQ(hand_over_from_list(fx, saved.repair_id), OrderList::StatusChange::Changed);
    EXPECT_EQ(count(db, "cash"), 0);
    EXPECT_EQ(repair_row(db, saved.repair_id).text(u"payment_method"), "Не выбран");
}
