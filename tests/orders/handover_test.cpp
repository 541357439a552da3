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
