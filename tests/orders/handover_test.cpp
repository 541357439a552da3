#include <gtest/gtest.h>

#include "order_fixture.h"
#include "orders/handover.h"

namespace {
qint64 priced_order(SaverFixture& fx, const char* cost, const char* paid) {
    OrderForm f = intake_form();
    f.gross = QString::fromLatin1(cost);
    f.paid_amount = QString::fromLatin1(paid);
    return fx.create(f);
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

TEST(Handover, ConfirmBooksTheDebtOnce) {
    SaverFixture fx;
    DB& db = fx.db();
    const qint64 id = priced_order(fx, "1500", "400");
    fx.tdb.clock.advance(90);
    EXPECT_DOUBLE_EQ(Handover::confirm(db, fx.tdb.clock, 1, id, QStringLiteral("Карта")), 1100);
    const Row cash = *db.one("SELECT * FROM cash");
    EXPECT_EQ(cash.text(u"entry_date"), "2026-12-20");
    EXPECT_EQ(cash.text(u"kind"), "Доход");
    EXPECT_EQ(cash.text(u"category"), "Оплата ремонта");
    EXPECT_DOUBLE_EQ(cash.real(u"amount"), 1100);
    EXPECT_EQ(cash.integer(u"repair_id"), id);
    EXPECT_EQ(cash.text(u"comment"), "Оплата заказа ZT-0001");
    EXPECT_EQ(cash.integer(u"created_by"), 1);
    EXPECT_EQ(cash.text(u"created_at"), "2026-12-20 10:31:30");
    EXPECT_EQ(cash.text(u"payment_method"), "Карта");
    const Row r = repair_row(db, id);
    EXPECT_DOUBLE_EQ(r.real(u"paid_amount"), 1500);
    EXPECT_EQ(r.text(u"payment_status"), "Оплачено");
    EXPECT_EQ(r.text(u"payment_method"), "Карта");
    EXPECT_EQ(r.text(u"updated_at"), "2026-12-20 10:31:30");

    // No debt left: nothing written, not even the method.
    EXPECT_DOUBLE_EQ(Handover::confirm(db, fx.tdb.clock, 1, id, QStringLiteral("СБП")), 0);
    EXPECT_EQ(count(db, "cash"), 1);
    EXPECT_EQ(repair_row(db, id).text(u"payment_method"), "Карта");
}

TEST(Handover, CashRowAndOrderUpdateAreOneTransaction) {
    SaverFixture fx;
    DB& db = fx.db();
    const qint64 id = priced_order(fx, "1500", "0");
    db.exec_script("CREATE TEMP TRIGGER no_update BEFORE UPDATE ON repairs BEGIN SELECT RAISE(ABORT, 'занято'); END");
    EXPECT_THROW(Handover::confirm(db, fx.tdb.clock, 1, id, QStringLiteral("Карта")), DbError);
    EXPECT_EQ(count(db, "cash"), 0);
    EXPECT_EQ(db.transaction_depth(), 0);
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

    const auto info = Handover::read(db, saved.repair_id);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->debt, 0);
    EXPECT_EQ(Handover::confirm(db, fx.tdb.clock, 1, saved.repair_id, QStringLiteral("Карта")), 0);
    EXPECT_EQ(count(db, "cash"), 0);
    EXPECT_EQ(repair_row(db, saved.repair_id).text(u"payment_method"), "Не выбран");

    // A kopeck still owed is a debt, booked as the kopeck the confirmation shows.
    f.paid_amount = QStringLiteral("46.64");
    ASSERT_TRUE(fx.save(f).ok());
    EXPECT_EQ(repair_row(db, saved.repair_id).text(u"payment_status"), "Частично");
    EXPECT_EQ(formats::money2(Handover::read(db, saved.repair_id)->debt), "0.01");
    EXPECT_EQ(Handover::confirm(db, fx.tdb.clock, 1, saved.repair_id, QStringLiteral("Карта")), 0.01);
    EXPECT_EQ(db.one("SELECT amount FROM cash")->real(u"amount"), 0.01);
    // Saved again, the order stays paid.
    f = fx.reopened(saved.repair_id);
    ASSERT_TRUE(fx.save(f).ok());
    EXPECT_EQ(repair_row(db, saved.repair_id).text(u"payment_status"), "Оплачено");
}
