/*
 * Checks that saving an order moves part stock by the difference between the quantities it already
 * holds and those in the form, and that a refused or failed save leaves stock, moves and lines as
 * they were. PartOrder sets up an order with a chosen stored quantity and stock, and the case
 * table saves new lines over it. Other tests look at the move record, a missing part and a
 * rollback. The last one runs 400 seeded random saves and compares stock, moves and held lines at
 * the end.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <map>

#include "order_fixture.h"
#include "orders/order_lines.h"

// The order lines as the save writes them: pre-check, stock moves and lines in the save's transaction.

namespace {

// The part must exist, since the row is dereferenced at once.
double stock_of(DB& db, qint64 id) { return db.one("SELECT qty FROM inventory WHERE id = ?", {id})->real(u"qty"); }

// Moves come back in the order they were written, so callers can compare them by position.
std::vector<double> moves_of(DB& db, qint64 id) {
    std::vector<double> out;
    for (const Row& r : db.all("SELECT qty_change FROM inventory_moves WHERE inventory_id = ? ORDER BY id", {id}))
        out.push_back(r.real(u"qty_change"));
    return out;
}

// An order saved once with `stored` units of a part that had `stock` units left afterwards.
struct PartOrder {
    SaverFixture fx;
    qint64 part = 0;
    qint64 order = 0;

    PartOrder(double stored, double stock_left) {
        // The first save must succeed, so it starts with enough stock for it. With 2 stored and -1
        // left, the part begins at 2, the save takes it to 0 and the UPDATE below sets -1.
        part = add_stock(fx.db(), QStringLiteral("Шлейф"), std::max(stock_left, 0.0) + stored);
        OrderForm f = intake_form();
        if (stored > 0) f.lines = {part_line(part, stored)};
        order = fx.create(f);
        // Drops the moves of the first save, so those found later belong to the save under test.
        fx.db().exec("DELETE FROM inventory_moves");
        fx.db().exec("UPDATE inventory SET qty = ? WHERE id = ?", {stock_left, part});
    }
    SaveResult save_with(std::vector<EditorLine> lines) {
        // Starts from the order as stored, so the lines are the one thing that changes.
        OrderForm f = fx.reopened(order);
        f.lines = std::move(lines);
        return fx.save(f);
    }
};

}  // namespace

TEST(OrderSaveStock, SaveMovesStockByTheDifference) {
    struct Case {
        const char* what;
        double stored;
        double stock_left;
        std::vector<double> new_lines;  // quantities of part lines of the one part
        bool accepted;
        // Stored minus new quantity: 2 stored and 3 saved give -1, a removed line of 2 gives +2.
        // An unchanged total writes no move at all.
        std::vector<double> moves;
        double stock_after;
    };
    // What the order holds counts as available, and lines of one part are summed: 4 held plus 1
    // left covers 2 + 3. In doubles 0.1 + 0.2 is slightly more than 0.3, so the check must allow
    // for rounding.
    const Case cases[] = {
        {"2 stored, 3 saved", 2, 10, {3}, true, {-1}, 9},
        {"line removed", 2, 10, {}, true, {2}, 12},
        {"same 2", 2, 10, {2}, true, {}, 10},
        {"two lines 2 + 3 against 5 held", 5, 0, {2, 3}, true, {}, 0},
        {"two lines 2 + 3 against 4 held + 1 left", 4, 1, {2, 3}, true, {-1}, 0},
        {"2 stored, 1 left: 3 allowed", 2, 1, {3}, true, {-1}, 0},
        {"2 stored, 1 left: 4 refused", 2, 1, {4}, false, {}, 1},
        {"new order part: 0.1 + 0.2 against 0.3", 0, 0.3, {0.1, 0.2}, true, {-0.30000000000000004}, 0},
        // stock set to -1 by hand: unchanged and lowered lines still save, a larger one does not
        {"stock -1, same 2", 2, -1, {2}, true, {}, -1},
        {"stock -1, lowered to 1", 2, -1, {1}, true, {1}, 0},
        {"stock -1, raised to 3", 2, -1, {3}, false, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PartOrder o(c.stored, c.stock_left);
        std::vector<EditorLine> lines;
        for (double q : c.new_lines) lines.push_back(part_line(o.part, q));
        // Counted before the save, so a refusal can be shown to leave the stored lines in place.
        const auto stored_lines = count(o.fx.db(), "repair_items");
        const SaveResult r = o.save_with(lines);
        EXPECT_EQ(r.ok(), c.accepted) << r.message.toStdString();
        if (!c.accepted) {
            EXPECT_EQ(r.message, OrderSaver::SHORT_STOCK);
            EXPECT_EQ(count(o.fx.db(), "repair_items"), stored_lines);
        }
        const auto moves = moves_of(o.fx.db(), o.part);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(moves.size(), c.moves.size());
        for (size_t i = 0; i < moves.size(); ++i) EXPECT_NEAR(moves[i], c.moves[i], 1e-12);
        EXPECT_NEAR(stock_of(o.fx.db(), o.part), c.stock_after, 1e-12);
    }
}

TEST(OrderSaveStock, MoveRecordsOrderUserTimeAndReason) {
    PartOrder o(2, 10);
    o.fx.tdb.clock.advance(120);
    // The part goes from 2 to 3 and gives the one move read below; the service line has no stock
    // to move.
    ASSERT_TRUE(o.save_with({part_line(o.part, 3), service_line(1, 500)}).ok());
    const Row m = *o.fx.db().one("SELECT * FROM inventory_moves");
    EXPECT_EQ(m.integer(u"repair_id"), o.order);
    EXPECT_EQ(m.text(u"reason"), "Корректировка состава заказа");
    EXPECT_EQ(m.integer(u"created_by"), o.fx.admin.integer(u"id"));
    EXPECT_EQ(m.text(u"created_at"), "2026-12-20 10:32:00");
    EXPECT_EQ(o.fx.db().one("SELECT updated_at FROM inventory")->text(u"updated_at"), "2026-12-20 10:32:00");
    // The lines are rewritten in list order with the time of the save.
    const auto lines = o.fx.db().all("SELECT item_type, created_at FROM repair_items ORDER BY id");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text(u"item_type"), "part");
    EXPECT_EQ(lines[1].text(u"created_at"), "2026-12-20 10:32:00");
}

TEST(OrderSaveStock, APartWhoseStockRowIsGoneIsRefused) {
    SaverFixture fx;
    OrderForm f = intake_form();
    f.lines = {part_line(4242, 1)};
    EXPECT_EQ(fx.save(f).message, OrderSaver::SHORT_STOCK);
    EXPECT_EQ(count(fx.db(), "repairs"), 0);
    // The second guard names the part by its id and writes nothing.
    const qint64 id = fx.create(intake_form());
    // Calls the line sync directly, past the pre-check that refused the save above. The inner
    // catch checks the text and rethrows, so EXPECT_THROW still sees the exception type.
    EXPECT_THROW(
        {
            try {
                OrderLines::sync_repair_items(fx.db(), fx.tdb.clock, 1, id, f.lines);
            } catch (const StockShortageError& e) {
                EXPECT_EQ(e.text(), "Недостаточно запчасти «4242». Доступно 0.");
                throw;
            }
        },
        StockShortageError);
}

TEST(OrderSaveStock, FailureAfterTheLinesRollsBackStockToo) {
    PartOrder o(0, 5);
    // Makes the status history insert fail, which comes after the lines and stock have been
    // written. A TEMP trigger belongs to this connection and is not stored in the database file.
    o.fx.db().exec_script(
        "CREATE TEMP TRIGGER no_status BEFORE INSERT ON status_history BEGIN SELECT RAISE(ABORT, 'нет'); END");
    OrderForm f = o.fx.reopened(o.order);
    // The status has to change, as that is what leads the save to the history insert.
    f.status = QStringLiteral("В ремонте");
    f.lines = {part_line(o.part, 2)};
    EXPECT_EQ(o.fx.save(f).kind, SaveResult::Kind::Failed);
    // The 2 units would have taken stock to 3; a value of 5 shows that the rollback covered it.
    EXPECT_DOUBLE_EQ(stock_of(o.fx.db(), o.part), 5);
    EXPECT_EQ(count(o.fx.db(), "inventory_moves"), 0);
    EXPECT_EQ(count(o.fx.db(), "repair_items"), 0);
}

// Stock must equal what was taken in minus what orders hold, whatever the sequence of saves,
// here through the whole save with its pre-check.
TEST(OrderSaveStock, RandomSavesKeepStockEqualToMovesAndHeldLines) {
    SaverFixture fx;
    DB& db = fx.db();
    QRandomGenerator rng(20261220);
    std::map<qint64, double> initial;
    for (int p = 0; p < 4; ++p) {
        // Parts start with 3 to 8 units, few enough for refusals to occur. The last has an extra
        // 0.3, so fractions are covered too.
        const double qty = 3 + rng.bounded(6) + (p == 3 ? 0.3 : 0.0);
        initial[add_stock(db, QStringLiteral("Деталь %1").arg(p), qty)] = qty;
    }
    std::vector<qint64> orders;
    for (int o = 0; o < 5; ++o) orders.push_back(fx.create(intake_form(QStringLiteral("ZT-%1").arg(100 + o))));

    const double quantities[] = {0.1, 0.2, 0.5, 1, 1, 2, 3};
    int saved = 0, refused = 0;
    for (int step = 0; step < 400; ++step) {
        const qint64 order = orders[rng.bounded(int(orders.size()))];
        // Reopened at each step, so the edit applies to the lines last stored, including those
        // kept after a refusal.
        OrderForm f = fx.reopened(order);
        // 0 removes a line, 1 changes a quantity, 2 adds a service and 3 adds a part. With no
        // lines, 0 and 1 fall through to adding a part.
        const int edit = rng.bounded(4);
        if (edit == 0 && !f.lines.empty()) {
            f.lines.erase(f.lines.begin() + rng.bounded(int(f.lines.size())));
        } else if (edit == 1 && !f.lines.empty()) {
            f.lines[rng.bounded(int(f.lines.size()))].qty = quantities[rng.bounded(7)];
        } else if (edit == 2) {
            f.lines.push_back(service_line(1, 100));
        } else {
            auto it = initial.begin();
            std::advance(it, rng.bounded(int(initial.size())));
            f.lines.push_back(part_line(it->first, quantities[rng.bounded(7)]));
        }
        const SaveResult r = fx.save(f);
        if (r.ok())
            ++saved;
        else {
            // Short stock is the one refusal these edits may cause; another message stops the run.
            ASSERT_EQ(r.message, OrderSaver::SHORT_STOCK);
            ++refused;
        }
    }
    // Both outcomes must occur, or the sums below would prove little.
    EXPECT_GT(saved, 200);
    EXPECT_GT(refused, 0);
    for (const auto& [id, qty0] : initial) {
        double moves = 0;
        for (double m : moves_of(db, id)) moves += m;
        const double held = db.scalar(
                                  "SELECT COALESCE(SUM(qty), 0) FROM repair_items WHERE item_type = 'part' AND "
                                  "source_id = ?",
                                  {id})
                                .toDouble();
        // A part that began with 5 and has 2 on orders must show moves of -2 and stock of 3. The
        // margins absorb rounding from repeated sums of 0.1 and 0.2.
        EXPECT_NEAR(stock_of(db, id), qty0 + moves, 1e-9) << id;
        EXPECT_NEAR(moves, -held, 1e-9) << id;
        EXPECT_GE(stock_of(db, id), -1e-9) << id;
    }
}
