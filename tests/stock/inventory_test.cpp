/*
 * Checks the stock rules without a window: turning form texts into fields, the low-stock test,
 * listing, hand changes, deletion and the hidden purchase price. Items go in through Inventory and
 * are read back through it or by direct SQL where it would hide a value. The rule behind several
 * tests is that hand changes leave inventory_moves untouched, while an order writes a move there,
 * and an item with a move can no longer be deleted.
 */
#include <gtest/gtest.h>

#include "orders/order_lines.h"
#include "stock/inventory.h"
#include "support/test_db.h"

namespace {

// Fills just the fields most tests need; prices, sku and supplier keep the defaults of
// StockFields.
StockFields item(const QString& name, const QString& category, double qty = 0, double min_qty = 0) {
    StockFields f;
    f.name = name;
    f.category = category;
    f.qty = qty;
    f.min_qty = min_qty;
    return f;
}

QStringList names(const std::vector<StockItem>& list) {
    QStringList out;
    for (const StockItem& s : list) out << s.name;
    return out;
}

}  // namespace

TEST(InventoryForm, ReadsNumbersAndRefusesWhatIsNotOne) {
    // Mixes the accepted forms in one call: padded texts are trimmed, "3,5" takes a comma as the
    // decimal sign, an empty minimum becomes 0, a negative price passes and "1e3" reads as 1000.
    const StockForm ok = Inventory::read_form(QStringLiteral(" A-1 "), QStringLiteral(" Дисплей "),
                                              QStringLiteral(" Свой тип "), QStringLiteral("3,5"), QString(),
                                              QStringLiteral("-10"), QStringLiteral("1e3"), QStringLiteral(" ООО "));
    ASSERT_TRUE(ok.fields);
    EXPECT_EQ(ok.fields->sku, "A-1");
    EXPECT_EQ(ok.fields->name, "Дисплей");
    EXPECT_EQ(ok.fields->category, "Свой тип");
    EXPECT_EQ(ok.fields->qty, 3.5);
    EXPECT_EQ(ok.fields->min_qty, 0);
    EXPECT_EQ(ok.fields->purchase_price, -10);
    EXPECT_EQ(ok.fields->sale_price, 1000);
    EXPECT_EQ(ok.fields->supplier, "ООО");

    // A space inside the number, a value too large for a double, an infinity by name and plain
    // letters are all refused.
    const char* bad[] = {"1 500", "1e999", "inf", "x"};
    for (int field = 0; field < 4; ++field)
        for (const char* b : bad) {
            QString v[4];
            // One bad text sits in one of the four number fields while the other three stay empty.
            // Empty counts as 0 there, so the warning can come only from the field under test: 4
            // fields by 4 texts, 16 cases.
            v[field] = QString::fromUtf8(b);
            const StockForm f = Inventory::read_form({}, QStringLiteral("Шлейф"), {}, v[0], v[1], v[2], v[3], {});
            EXPECT_FALSE(f.fields) << field << " " << b;
            EXPECT_EQ(f.warning, "Количество и цены должны быть числами.");
        }

    // Both the name and the quantity are wrong here, and the name is reported first.
    const StockForm unnamed = Inventory::read_form({}, QStringLiteral(" "), {}, QStringLiteral("x"), {}, {}, {}, {});
    EXPECT_EQ(unnamed.warning, "Введите наименование запчасти.");
}

TEST(InventoryForm, NewQuantityNeedsANumberEvenWhenEmpty) {
    EXPECT_EQ(Inventory::read_quantity(QStringLiteral("3,5")), 3.5);
    EXPECT_EQ(Inventory::read_quantity(QStringLiteral(" -2 ")), -2);
    // Unlike read_form, where an empty quantity means 0, this reader returns no value, so an empty
    // entry cannot set the stock to zero.
    EXPECT_FALSE(Inventory::read_quantity(QString()));
    EXPECT_FALSE(Inventory::read_quantity(QStringLiteral("  ")));
    EXPECT_FALSE(Inventory::read_quantity(QStringLiteral("1e999")));
    EXPECT_FALSE(Inventory::read_quantity(QStringLiteral("три")));
}

TEST(Inventory, LowStockOnlyWithAMinimumAndNotAboveIt) {
    struct Case {
        double qty, min;
        bool low;
    };
    // The bound is inclusive, so 2 of 2 is low and 3 of 2 is not. A minimum of 0 switches the
    // check off: even -5 is not low.
    const Case cases[] = {{2, 2, true}, {3, 2, false}, {1.5, 2, true}, {-1, 2, true}, {0, 0, false}, {-5, 0, false}};
    for (const Case& c : cases) {
        StockItem s;
        s.qty = c.qty;
        s.min_qty = c.min;
        EXPECT_EQ(s.low_stock(), c.low) << c.qty << " / " << c.min;
    }
}

TEST(Inventory, ListsByCategoryThenNameAndFilters) {
    TestDb t;
    Inventory inv(t.db(), t.clock, true);
    inv.add(item("Термопаста", "Химия"));
    inv.add(item("Шлейф", "Запчасти"));
    inv.add(item("Аккумулятор", "Запчасти"));
    inv.add(item("Изопропанол", "Химия"));
    inv.add(item("Винтики", "Своя полка"));
    // Categories come in alphabetical order, then names inside each, whatever the order of adding:
    // "Запчасти", "Своя полка", "Химия".
    EXPECT_EQ(names(inv.list()), QStringList({"Аккумулятор", "Шлейф", "Винтики", "Изопропанол", "Термопаста"}));
    EXPECT_EQ(names(inv.list(QStringLiteral("Химия"))), QStringList({"Изопропанол", "Термопаста"}));
    // A typed category outside the four shows only under "Все".
    for (const QString& c : Inventory::CATEGORIES)
        EXPECT_FALSE(names(inv.list(c)).contains("Винтики")) << c.toStdString();
}

TEST(Inventory, HandChangesRecordNoMove) {
    TestDb t;
    Inventory inv(t.db(), t.clock, true);
    const qint64 id = inv.add(item("Кнопка", "Запчасти", 0, 2));
    // Moves the clock from 10:30:00 to 10:31:00, so the time checked below must come from the
    // change and not from the adding.
    t.clock.advance(60);
    ASSERT_TRUE(inv.adjust(id, -1));
    // 0 - 1 gives -1: stock may go below zero, and the two steps up that follow bring it to 1.
    EXPECT_EQ(inv.find(id)->qty, -1);
    EXPECT_EQ(inv.find(id)->updated_at, "2026-12-20 10:31:00");
    ASSERT_TRUE(inv.adjust(id, +1));
    ASSERT_TRUE(inv.adjust(id, +1));
    EXPECT_EQ(inv.find(id)->qty, 1);
    ASSERT_TRUE(inv.set_qty(id, 3.5));
    EXPECT_EQ(inv.find(id)->qty, 3.5);

    StockFields f = item("Кнопка питания", "Комплектующие", 7, 1);
    f.sku = "KP-1";
    f.purchase_price = 10;
    f.sale_price = 25.5;
    f.supplier = "Склад №2";
    ASSERT_TRUE(inv.update(id, f));
    const auto got = inv.find(id);
    EXPECT_EQ(got->sku, "KP-1");
    EXPECT_EQ(got->name, "Кнопка питания");
    EXPECT_EQ(got->category, "Комплектующие");
    EXPECT_EQ(got->qty, 7);
    EXPECT_EQ(got->min_qty, 1);
    EXPECT_EQ(got->purchase_price, 10);
    EXPECT_EQ(got->sale_price, 25.5);
    EXPECT_EQ(got->supplier, "Склад №2");
    EXPECT_EQ(t.db().scalar("SELECT COUNT(*) FROM inventory_moves").toInt(), 0);
    // An unknown id makes adjust return false, so callers can tell that nothing was changed.
    EXPECT_FALSE(inv.adjust(999, 1));
}

TEST(Inventory, AnItemUsedByAnOrderCannotBeDeleted) {
    TestDb t;
    Inventory inv(t.db(), t.clock, true);
    const qint64 used = inv.add(item("Матрица", "Запчасти", 5));
    const qint64 unused = inv.add(item("Клей", "Химия", 1));
    t.db().exec(
        "INSERT INTO inventory_moves(inventory_id, qty_change, reason, created_at) "
        "VALUES(?, -2, 'Корректировка состава заказа', '2026-12-20 10:00:00')",
        {used});
    // The move row alone blocks the deletion; no order exists in this test.
    EXPECT_EQ(inv.remove(used), Inventory::Removal::UsedByOrders);
    EXPECT_TRUE(inv.find(used));
    EXPECT_EQ(inv.remove(unused), Inventory::Removal::Deleted);
    EXPECT_FALSE(inv.find(unused));
    // A second removal of the same id is told apart from a successful one.
    EXPECT_EQ(inv.remove(unused), Inventory::Removal::Missing);
}

TEST(Inventory, AfterAnOrderTakesPartsHandChangesAddNoMoveAndDeletionIsRefused) {
    TestDb t;
    Inventory inv(t.db(), t.clock, true);
    const qint64 id = inv.add(item("Матрица", "Запчасти", 5));
    t.db().exec("INSERT INTO customers(full_name, phone, created_at) VALUES('Клиент', '+7 900', '2026-01-01')");
    const qint64 repair =
        t.db()
            .exec(
                "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, received_at, status, created_at, "
                "updated_at) VALUES('ZT-0001', 1, 'Ноутбук', 'Разбит экран', '2026-01-01', 'Новый', '2026-01-01', "
                "'2026-01-01')")
            .last_insert_id;
    EditorLine line;
    line.item_type = "part";
    line.source_id = id;
    line.name = "Матрица";
    line.qty = 2;
    // Saving the order line takes its 2 pieces from the stock of 5, leaving 3, and records one
    // move of -2.
    OrderLines::sync_repair_items(t.db(), t.clock, 1, repair, {line});

    EXPECT_EQ(inv.find(id)->qty, 3);
    const auto moves = t.db().all("SELECT qty_change, reason FROM inventory_moves WHERE inventory_id = ?", {id});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].real(u"qty_change"), -2);
    EXPECT_EQ(moves[0].text(u"reason"), "Корректировка состава заказа");

    ASSERT_TRUE(inv.set_qty(id, 10));
    ASSERT_TRUE(inv.adjust(id, -1));
    // The count stays at 1 after setting 10 and stepping down to 9, so the order's move is the
    // only one.
    EXPECT_EQ(t.db().scalar("SELECT COUNT(*) FROM inventory_moves").toInt(), 1);
    EXPECT_EQ(inv.remove(id), Inventory::Removal::UsedByOrders);
    EXPECT_EQ(inv.find(id)->qty, 9);
}

TEST(Inventory, WithoutThePurchasePriceItIsNeitherReadNorOverwritten) {
    TestDb t;
    StockFields f = item("Шлейф", "Запчасти", 1);
    f.purchase_price = 100;
    // The last constructor argument says whether purchase prices may be seen; the price is stored
    // with true and then read with false.
    const qint64 id = Inventory(t.db(), t.clock, true).add(f);
    Inventory hidden(t.db(), t.clock, false);
    EXPECT_FALSE(hidden.find(id)->purchase_price);
    EXPECT_FALSE(hidden.list().at(0).purchase_price);
    EXPECT_FALSE(hidden.list(QStringLiteral("Запчасти")).at(0).purchase_price);
    EXPECT_EQ(Inventory(t.db(), t.clock, true).find(id)->purchase_price, 100);

    // std::nullopt stands for a price field the user cannot see. It differs from an empty text,
    // which would read as 0 and overwrite the stored 100.
    const StockForm typed = Inventory::read_form("", "Шлейф 2", "Запчасти", "3", "", std::nullopt, "250", "");
    ASSERT_TRUE(typed.fields);
    EXPECT_FALSE(typed.fields->purchase_price);
    ASSERT_TRUE(hidden.update(id, *typed.fields));
    // Direct SQL shows the real column, because the hidden instance would report no price whether
    // or not it had been overwritten.
    EXPECT_EQ(t.db().scalar("SELECT purchase_price FROM inventory WHERE id = ?", {id}).toDouble(), 100);
    EXPECT_EQ(t.db().scalar("SELECT sale_price FROM inventory WHERE id = ?", {id}).toDouble(), 250);
    // A new row has no earlier price to keep, so the absent one is stored as 0.
    const qint64 added = hidden.add(*typed.fields);
    EXPECT_EQ(t.db().scalar("SELECT purchase_price FROM inventory WHERE id = ?", {added}).toDouble(), 0);
}
