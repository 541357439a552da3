/*
 * Checks the field-by-field change log of a repair order, both through full saves by the fixture
 * and by calling the recorder directly. The direct tests read a row, change it with plain SQL,
 * then pass the old row; the recorder sets it against what the table holds by then. The old row
 * must therefore be read before the update. The last test covers reading the log back together
 * with the status history.
 */
#include <gtest/gtest.h>

#include "order_fixture.h"
#include "orders/change_history.h"

namespace {
// Gives one string per audit row of the order, the action on the first line and the changed fields
// below it. Ordering by id puts the oldest first, so last() is the row written most recently.
QStringList audit(DB& db, qint64 id) {
    QStringList out;
    for (const Row& r : db.all("SELECT action, details FROM audit_log WHERE entity = 'repair' AND entity_id = ? "
                               "ORDER BY id",
                               {id}))
        out << r.text(u"action") + "\n" + r.text(u"details");
    return out;
}
}  // namespace

TEST(ChangeHistory, CreationListsEveryTrackedValueAgainstNone) {
    SaverFixture fx;
    const UserRecord tech =
        make_user(fx.db(), QStringLiteral("master"), QStringLiteral("t"), QStringLiteral("Петров Пётр"));
    OrderForm f = intake_form();
    f.master_id = tech.integer(u"id");
    f.estimated_cost = QStringLiteral("1500");
    const qint64 id = fx.create(f);
    // The list has exactly one element, so a creation must write a single audit row. Zeros are
    // listed too, because they are compared with no value at all: the discount left empty in the
    // form appears as 0.0, and the typed 1500 as 1500.0.
    EXPECT_EQ(audit(fx.db(), id), QStringList{"Создание заказа\n"
                                              "Статус: — → Новый\n"
                                              "Предварительная стоимость: — → 1500.0\n"
                                              "Итого после скидки: — → 0.0\n"
                                              "Скидка: — → 0.0\n"
                                              "Предоплата: — → 0.0\n"
                                              "Всего оплачено: — → 0.0\n"
                                              "Способ оплаты: — → Не выбран\n"
                                              "Мастер: Не назначен → Петров Пётр"});
    const Row a = *fx.db().one("SELECT * FROM audit_log");
    EXPECT_EQ(a.integer(u"user_id"), fx.admin.integer(u"id"));
    EXPECT_EQ(a.text(u"created_at"), "2026-12-20 10:30:00");
}

TEST(ChangeHistory, ChangesOnlyWithNumbersComparedByValue) {
    SaverFixture fx;
    DB& db = fx.db();
    const qint64 id = fx.create(intake_form());
    // 1500 stored as an integer against 1500.0 read back: no line.
    db.exec("UPDATE repairs SET estimated_cost = 1500 WHERE id = ?", {id});
    const Row before = repair_row(db, id);
    db.exec("UPDATE repairs SET estimated_cost = 1500.0, discount = 20, payment_method = '' WHERE id = ?", {id});
    ChangeHistory::record_repair_changes(db, fx.tdb.clock, 1, id, before);
    EXPECT_EQ(audit(db, id).last(), "Изменение заказа\nСкидка: 0.0 → 20.0\nСпособ оплаты: Не выбран → ");

    // A NULL and an empty text differ; nothing changed writes no row.
    const qint64 n = count(db, "audit_log");
    // The row passed as the old state is the current one, so there is no difference to report.
    ChangeHistory::record_repair_changes(db, fx.tdb.clock, 1, id, repair_row(db, id));
    EXPECT_EQ(count(db, "audit_log"), n);
    const Row b2 = repair_row(db, id);
    db.exec("UPDATE repairs SET payment_method = NULL WHERE id = ?", {id});
    ChangeHistory::record_repair_changes(db, fx.tdb.clock, 1, id, b2);
    // Both sides print as nothing, yet the line is there: the comparison tells '' from NULL before
    // either is turned into text.
    EXPECT_EQ(audit(db, id).last(), "Изменение заказа\nСпособ оплаты:  → ");
}

TEST(ChangeHistory, TechnicianByNameAndGoneUserAsUnassigned) {
    SaverFixture fx;
    DB& db = fx.db();
    const qint64 a =
        make_user(db, QStringLiteral("master"), QStringLiteral("a"), QStringLiteral("Антонов")).integer(u"id");
    const qint64 b =
        make_user(db, QStringLiteral("master"), QStringLiteral("b"), QStringLiteral("Борисов")).integer(u"id");
    OrderForm f = intake_form();
    f.master_id = a;
    const qint64 id = fx.create(f);

    // The form is reopened because create() saves a copy, leaving this one without the order's id
    // and stored row.
    f = fx.reopened(id);
    f.master_id = b;
    ASSERT_TRUE(fx.save(f).ok());
    EXPECT_EQ(audit(db, id).last(), "Изменение заказа\nМастер: Антонов → Борисов");

    // The editor shows a technician who is no longer active as unassigned; saving unassigns.
    db.exec("UPDATE users SET active = 0 WHERE id = ?", {b});
    // No reopening is needed here: saving a named form refreshes its loaded row. The old
    // technician is still named in the log, as deactivating keeps the users row.
    f.master_id.reset();
    ASSERT_TRUE(fx.save(f).ok());
    EXPECT_EQ(audit(db, id).last(), "Изменение заказа\nМастер: Борисов → Не назначен");

    // An id without a user reads as "Не назначен" too, so no line against none.
    db.exec_script("PRAGMA foreign_keys = OFF");
    // No user has id 777, so the update would break the foreign key if it were enforced. SQLite
    // does not recheck existing rows when enforcement is turned back on.
    db.exec("UPDATE repairs SET assigned_master_id = 777 WHERE id = ?", {id});
    db.exec_script("PRAGMA foreign_keys = ON");
    const Row before = repair_row(db, id);
    db.exec("UPDATE repairs SET assigned_master_id = NULL WHERE id = ?", {id});
    const qint64 n = count(db, "audit_log");
    ChangeHistory::record_repair_changes(db, fx.tdb.clock, 1, id, before);
    EXPECT_EQ(count(db, "audit_log"), n);
}

TEST(ChangeHistory, EntriesAuditNewestFirstThenStatusNewestFirst) {
    SaverFixture fx;
    DB& db = fx.db();
    const qint64 id = fx.create(intake_form());
    OrderForm f = fx.reopened(id);
    f.status = QStringLiteral("Диагностика");
    fx.tdb.clock.advance(5);
    ASSERT_TRUE(fx.save(f).ok());
    db.exec(
        "INSERT INTO audit_log(user_id, action, entity, entity_id, details, created_at) "
        "VALUES(NULL, 'x', 'customer', ?, '', '')",
        {id});  // another entity: not listed
    // Two audit rows and two status rows make four. The groups are not merged by time: the
    // creation at 10:30:00 comes before the status change made five seconds later.
    const auto e = ChangeHistory::entries(db, id);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].action, "Изменение заказа");
    EXPECT_EQ(e[0].date, "2026-12-20 10:30:05");
    EXPECT_EQ(e[0].user, "Администратор");
    EXPECT_EQ(e[1].action, "Создание заказа");
    EXPECT_EQ(e[2].action, "Переход статуса");
    EXPECT_EQ(e[2].details, "Новый → Диагностика");
    // The first status has no predecessor, so its left side is empty.
    EXPECT_EQ(e[3].details, " → Новый");
}
