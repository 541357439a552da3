/*
 * Checks what OrderLines leaves in the stock, move and order line tables against values worked out
 * by hand. The fixture inserts parts and orders with plain SQL, builds editor lines in memory and
 * hands them to sync_repair_items, which writes lines, stock and moves together. A save carries
 * the full new list of an order, so stock changes by the difference from the stored one. The last
 * two tests cover the steps before a save: listing the sources to pick from and turning typed text
 * into a line.
 */
#include <gtest/gtest.h>

#include <random>

#include "orders/order_lines.h"
#include "support/test_db.h"

namespace {

class LinesTest : public ::testing::Test {
protected:
    DB& db() { return t.db(); }
    qint64 user() { return admin_user(db()).integer(u"id"); }
    // Sets the quantity without writing a move, so starting stock does not appear in
    // inventory_moves. Prices 100 and 250 match the cost and price in part_line().
    qint64 part(const QString& name, double qty) {
        return db()
            .exec(
                "INSERT INTO inventory(name, qty, purchase_price, sale_price, updated_at) VALUES(?, ?, 100, 250, 'x')",
                {name, qty})
            .last_insert_id;
    }
    // Each call makes its own customer and takes the next ticket number, so orders within one test
    // differ: ZT-1, ZT-2.
    qint64 order() {
        const qint64 c =
            db().exec("INSERT INTO customers(full_name, phone, created_at) VALUES('К', '1', 'x')").last_insert_id;
        return db()
            .exec(
                "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
                "updated_at) VALUES(?, ?, 'Ноутбук', 'x', 'Новый', 'x', 'x', 'x')",
                {QStringLiteral("ZT-%1").arg(++orders_), c})
            .last_insert_id;
    }
    // Filled by position: a change in the field order of EditorLine must be followed here and in
    // service_line().
    static EditorLine part_line(qint64 id, double qty) {
        return EditorLine{"part", id, "Деталь", qty, 250, 100, 0, {}, 0};
    }
    static EditorLine service_line(double qty, double price) {
        return EditorLine{"service", 2, "Чистка", qty, price, 0, 30, {}, 0};
    }
    double stock(qint64 id) { return db().scalar("SELECT qty FROM inventory WHERE id = ?", {id}).toDouble(); }
    std::vector<double> moves(qint64 id) {
        std::vector<double> out;
        for (const Row& r : db().all("SELECT qty_change FROM inventory_moves WHERE inventory_id = ? ORDER BY id", {id}))
            out.push_back(r.real(u"qty_change"));
        return out;
    }
    void save(qint64 repair, const std::vector<EditorLine>& lines) {
        OrderLines::sync_repair_items(db(), t.clock, user(), repair, lines);
    }

    TestDb t;
    int orders_ = 0;
};

}  // namespace

// Saves an order twice and judges the second save. For 2 stored -> 3 saved, stock is set to 5 + 2
// = 7, the first save leaves 5, and the second must write one move of -1 and leave 4.
TEST_F(LinesTest, StockMovesByTheDifferenceOfEachSave) {
    struct Case {
        const char* what;
        std::vector<double> stored;  // quantities of one part already saved in the order
        std::vector<double> saved;   // quantities in the editor at this save
        double stock_before;         // stock left after the stored quantities were taken
        std::vector<double> expected_moves;
        double stock_after;
    };
    // Quantities are summed per part, so lines of 2 and 3 give one move of -5. In the last case
    // 0.1 + 0.2 is slightly above 0.3 as a double, so the save must tolerate a tiny shortfall, and
    // stock ends a hair below zero.
    const Case cases[] = {
        {"2 stored -> 3 saved", {2}, {3}, 5, {-1}, 4},
        {"line removed", {2}, {}, 5, {2}, 7},
        {"same 2", {2}, {2}, 5, {}, 5},
        {"two lines 2 + 3 of one part", {}, {2, 3}, 5, {-5}, 0},
        {"2 stored, 1 left, 3 allowed", {2}, {3}, 1, {-1}, 0},
        {"0.1 + 0.2 against 0.3", {}, {0.1, 0.2}, 0.3, {-(0.1 + 0.2)}, 0.3 - (0.1 + 0.2)},
    };
    for (const Case& c : cases) {
        const qint64 id = part("Экран", 0);
        const qint64 repair = order();
        std::vector<EditorLine> stored;
        for (double q : c.stored) stored.push_back(part_line(id, q));
        double held = 0;
        for (double q : c.stored) held += q;
        db().exec("UPDATE inventory SET qty = ? WHERE id = ?", {c.stock_before + held, id});
        save(repair, stored);
        // Drops the first save's moves, so that moves() below lists what the second one wrote.
        db().exec("DELETE FROM inventory_moves");
        std::vector<EditorLine> lines;
        for (double q : c.saved) lines.push_back(part_line(id, q));
        save(repair, lines);
        EXPECT_EQ(moves(id), c.expected_moves) << c.what;
        EXPECT_DOUBLE_EQ(stock(id), c.stock_after) << c.what;
        // Lines of one part share a move but are not merged: they stay separate rows.
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM repair_items WHERE repair_id = ?", {repair}).toLongLong(),
                  qint64(c.saved.size()))
            << c.what;
    }
}

// The order may reuse the 2 it holds, so its limit is 1 in stock + 2 = 3: a line of 3 fits, 4 does
// not. The message names that 3, not the 1 left in stock.
TEST_F(LinesTest, ShortStockRefusesAndWritesNothing) {
    const qint64 id = part("Шлейф", 3);
    const qint64 repair = order();
    save(repair, {part_line(id, 2), service_line(1, 1500)});  // stock now 1, order holds 2
    const auto before_lines = db().scalar("SELECT group_concat(id) FROM repair_items").toString();
    EXPECT_TRUE(OrderLines::parts_available(db(), repair, {part_line(id, 3)}));
    EXPECT_FALSE(OrderLines::parts_available(db(), repair, {part_line(id, 4)}));
    try {
        save(repair, {part_line(id, 4)});
        FAIL();
    } catch (const StockShortageError& e) {
        EXPECT_EQ(e.text(), "Недостаточно запчасти «Шлейф». Доступно 3.");
    }
    EXPECT_DOUBLE_EQ(stock(id), 1);
    // This is the -2 of the first save; the refused one added nothing.
    EXPECT_EQ(moves(id).size(), 1u);
    EXPECT_EQ(db().scalar("SELECT group_concat(id) FROM repair_items").toString(), before_lines);

    // With no order given there are no held lines to add. An id without a stock row counts as
    // short, not as something to skip.
    EXPECT_FALSE(OrderLines::parts_available(db(), std::nullopt, {part_line(9999, 1)})) << "a stock row that is gone";
    EXPECT_THROW(save(order(), {part_line(9999, 1)}), StockShortageError);
}

TEST_F(LinesTest, LinesAreStoredInOrderAndReadBack) {
    const qint64 id = part("АКБ", 10);
    const qint64 repair = order();
    const qint64 tech = make_user(db(), "master", "tech").integer(u"id");
    EditorLine s = service_line(2, 1500);
    s.master_id = tech;
    s.master_pay = 300;
    save(repair, {s, part_line(id, 1.5)});
    const auto lines = OrderLines::load_editor_items(db(), repair);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].item_type, "service");
    EXPECT_EQ(lines[0].master_id, tech);
    EXPECT_EQ(lines[0].master_pay, 300);
    EXPECT_EQ(lines[0].warranty_days, 30);
    EXPECT_EQ(lines[1].qty, 1.5);
    EXPECT_FALSE(lines[1].master_id);
    // 2 x 1500 + 1.5 x 250; the technician's 300 does not enter the total.
    EXPECT_EQ(OrderLines::total(lines), 3000 + 375);
    EXPECT_EQ(db().scalar("SELECT reason FROM inventory_moves").toString(), "Корректировка состава заказа");
    // The time comes from the clock save() passes in, so a fixed string can be expected.
    EXPECT_EQ(db().scalar("SELECT created_at FROM repair_items LIMIT 1").toString(), "2026-12-20 10:30:00");
}

TEST_F(LinesTest, FailureInsideAnOuterTransactionRollsBackEverything) {
    const qint64 id = part("Кнопка", 5);
    const qint64 repair = order();
    {
        // Left without a commit, so the end of the block rolls it back. The save inside must join
        // this transaction: if it made its changes permanent itself, the checks below would fail.
        Transaction outer(db());
        db().exec("UPDATE repairs SET issue = 'changed' WHERE id = ?", {repair});
        save(repair, {part_line(id, 2)});
        // the caller fails after the lines: nothing of the save stays
    }
    EXPECT_DOUBLE_EQ(stock(id), 5);
    EXPECT_TRUE(moves(id).empty());
    EXPECT_EQ(db().scalar("SELECT issue FROM repairs WHERE id = ?", {repair}).toString(), "x");
}

// Holds three rules over many saves: stock equals the start plus all moves, a part's moves are the
// negative of what the orders hold, and stock does not drop below zero beyond rounding.
TEST_F(LinesTest, RandomSavesKeepStockEqualToMovesAndHeldLines) {
    // The seed repeats the run with one standard library; another may map the same generator to
    // other values, so the counts at the end are wide bounds.
    std::mt19937 rng(20261220);
    std::vector<qint64> parts, repairs;
    std::vector<double> initial;
    for (int i = 0; i < 4; ++i) {
        initial.push_back(6 + i);
        parts.push_back(part(QStringLiteral("P%1").arg(i), initial.back()));
    }
    for (int i = 0; i < 5; ++i) repairs.push_back(order());
    std::uniform_int_distribution<int> pick_repair(0, 4), pick_part(0, 3), line_count(0, 4), halves(1, 8);
    int refused = 0;
    for (int step = 0; step < 400; ++step) {
        std::vector<EditorLine> lines;
        // In a list of 3 or 4 the line at n = 3 is a service, the others are parts. An empty list
        // gives back all the order held. Quantities run from 0.5 to 4 in halves, which doubles
        // hold exactly.
        for (int n = line_count(rng); n > 0; --n) {
            if (n % 3 == 0)
                lines.push_back(service_line(1, 500));
            else
                lines.push_back(part_line(parts[pick_part(rng)], halves(rng) * 0.5));
        }
        const qint64 repair = repairs[pick_repair(rng)];
        // Must be asked before the save, which changes both stock and held lines. The answer and
        // the save's outcome have to agree both ways.
        const bool fits = OrderLines::parts_available(db(), repair, lines);
        try {
            save(repair, lines);
            EXPECT_TRUE(fits);
        } catch (const StockShortageError&) {
            EXPECT_FALSE(fits);
            ++refused;
        }
    }
    EXPECT_GT(refused, 20) << "the sequence should reach short stock now and then";
    EXPECT_GT(400 - refused, 200) << "and save most of the time";
    for (size_t i = 0; i < parts.size(); ++i) {
        const double moved =
            db().scalar("SELECT COALESCE(SUM(qty_change), 0) FROM inventory_moves WHERE inventory_id = ?", {parts[i]})
                .toDouble();
        // The type filter is needed: service lines carry source_id 2, which can also be the id of
        // a part.
        const double held =
            db().scalar("SELECT COALESCE(SUM(qty), 0) FROM repair_items WHERE item_type = 'part' AND source_id = ?",
                        {parts[i]})
                .toDouble();
        EXPECT_NEAR(stock(parts[i]), initial[i] + moved, 1e-9);
        EXPECT_NEAR(moved, -held, 1e-9);
        EXPECT_GE(stock(parts[i]), -1e-9);
    }
}

TEST_F(LinesTest, CheckingANewLine) {
    const qint64 tech = make_user(db(), "master", "tech").integer(u"id");
    db().exec("UPDATE users SET master_percent = 10 WHERE id = ?", {tech});
    // The last field is the stock limit: none for a service, 2 for the part. Part 7 is not
    // inserted here, so the limit tested is the one the entry carries.
    const SourceEntry service{2, "Чистка", 1500, 0, 30, std::nullopt};
    const SourceEntry stock_part{7, "Экран", 2000, 1200, 0, 2.0};
    struct Case {
        const char* what;
        const SourceEntry* source;
        QString type;
        LineInput input;
        QString warning;
        double qty, price, pay;
        bool has_master;
    };
    // Input is quantity, price, pay, technician. Pay left empty or at zero becomes the default, 2
    // x 1500 x 10 percent = 300, if there is a technician. Ten percent of 26.75 is 2.675, which as
    // a double lies just below and gives 2.67; 10.125 and 0.125 are exact halves and go to the
    // even digit, 10.12 and 0.12. 1e999 overflows to infinity and is refused like text that is no
    // number.
    const Case cases[] = {
        {"default pay", &service, "service", {"2", "1500", "0", tech}, "", 2, 1500, 300, true},
        {"typed pay kept", &service, "service", {"2", "1500", "250", tech}, "", 2, 1500, 250, true},
        {"tiny pay counts as none", &service, "service", {"2", "1500", "0.0000000001", tech}, "", 2, 1500, 300, true},
        {"2.675 rounds down", &service, "service", {"1", "26.75", "", tech}, "", 1, 26.75, 2.67, true},
        {"no technician, no pay", &service, "service", {"1", "", "", std::nullopt}, "", 1, 1500, 0, false},
        {"1,5 and empty price", &service, "service", {"1,5", "", "0", std::nullopt}, "", 1.5, 1500, 0, false},
        {"empty quantity is 1", &service, "service", {"", "100", "0", std::nullopt}, "", 1, 100, 0, false},
        {"negative price accepted", &service, "service", {"1", "-100", "0", std::nullopt}, "", 1, -100, 0, false},
        {"part never has a technician", &stock_part, "part", {"2", "", "999", tech}, "", 2, 2000, 0, false},
        {"price and pay to the kopeck", &service, "service", {"1", "10.125", "0.125", tech}, "", 1, 10.12, 0.12, true},
        {"sum beyond the bound",
         &service,
         "service",
         {"1000000", "1000000", "0", std::nullopt},
         "Количество, цена и начисление мастеру должны быть числами.",
         0,
         0,
         0,
         false},
        {"default pay beyond the bound",
         &service,
         "service",
         {"1e306", "100", "0", tech},
         "Количество, цена и начисление мастеру должны быть числами.",
         0,
         0,
         0,
         false},
        {"not a number",
         &service,
         "service",
         {"1 500", "", "", {}},
         "Количество, цена и начисление мастеру должны быть числами.",
         0,
         0,
         0,
         false},
        {"infinite price",
         &service,
         "service",
         {"1", "1e999", "", {}},
         "Количество, цена и начисление мастеру должны быть числами.",
         0,
         0,
         0,
         false},
        {"negative pay",
         &service,
         "service",
         {"1", "", "-1", {}},
         "Начисление мастеру не может быть отрицательным.",
         0,
         0,
         0,
         false},
        {"zero quantity",
         &service,
         "service",
         {"0", "", "", {}},
         "Количество должно быть больше нуля.",
         0,
         0,
         0,
         false},
        {"more than prepared stock",
         &stock_part,
         "part",
         {"2.5", "", "", {}},
         "На складе доступно только 2 шт.",
         0,
         0,
         0,
         false},
    };
    for (const Case& c : cases) {
        const LineCheck r = OrderLines::check_line(db(), c.type, *c.source, c.input);
        EXPECT_EQ(r.warning, c.warning) << c.what;
        if (!c.warning.isEmpty()) {
            EXPECT_FALSE(r.line) << c.what;
            continue;
        }
        ASSERT_TRUE(r.line) << c.what;
        EXPECT_EQ(r.line->qty, c.qty) << c.what;
        EXPECT_EQ(r.line->unit_price, c.price) << c.what;
        EXPECT_EQ(r.line->master_pay, c.pay) << c.what;
        EXPECT_EQ(r.line->master_id.has_value(), c.has_master) << c.what;
        EXPECT_EQ(r.line->unit_cost, c.source->cost) << c.what;
        EXPECT_EQ(r.line->warranty_days, c.type == "part" ? 0 : 30) << c.what;
    }
}

// An inactive service and a part with zero stock are not offered.
TEST_F(LinesTest, SourcesAndTheirLabels) {
    db().exec("UPDATE services SET active = 0 WHERE name = 'Диагностика'");
    const auto services = OrderLines::prepare_sources(db(), "service");
    QStringList labels;
    for (const auto& s : services) labels << s.label;
    EXPECT_EQ(labels, QStringList({"Чистка системы охлаждения · 1500.00 ₽",
                                   "Установка ОС · 1200.00 ₽",
                                   "Замена дисплейного модуля · 2000.00 ₽"}));
    db().exec(
        "INSERT INTO inventory(sku, name, qty, sale_price, updated_at) VALUES"
        "('A-1', 'Экран', 1234567, 2500, 'x'), ('', 'Батарея', 2.5, 999.5, 'x'), ('', 'Пусто', 0, 1, 'x')");
    const auto parts = OrderLines::prepare_sources(db(), "part");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].label, "Батарея · остаток 2.5 · 999.50 ₽");
    // The label shows six significant digits, so 1234567 reads 1.23457e+06, while the entry keeps
    // the exact quantity for the stock check.
    EXPECT_EQ(parts[1].label, "[A-1] Экран · остаток 1.23457e+06 · 2500.00 ₽");
    EXPECT_EQ(parts[1].entry.qty_available, 1234567.0);
    EXPECT_EQ(parts[1].entry.cost, 0.0);
}
