/*
 * Covers the catalogue of services: turning typed form texts into fields or a warning, the order
 * of the list, switching a service off and on, and what an edit or a delete leaves untouched. Form
 * reading is checked without a database. The other tests open their own TestDb, whose catalogue
 * starts with four seeded services, so those appear in the expected lists, and they compare stored
 * times with the fixture's clock. The last test follows a switched-off service into the choices
 * offered for order lines.
 */
#include <gtest/gtest.h>

#include "orders/order_lines.h"
#include "reference/services.h"
#include "support/test_db.h"

namespace {

ServiceFields fields(const QString& name, const QString& category, double price, double cost = 0, qint64 warranty = 0) {
    return ServiceFields{name, category, price, cost, warranty};
}

QStringList names(const std::vector<Service>& list) {
    QStringList out;
    for (const Service& s : list) out << s.name;
    return out;
}

}  // namespace

TEST(ServicesForm, ReadsNumbersAndRefusesWhatIsNotOne) {
    // The expected values are compared only when ok is true; the refused cases leave them at zero.
    struct Case {
        const char *price, *cost, *warranty;
        bool ok;
        double price_value;
        qint64 warranty_value;
    };
    // A comma works as the decimal sign, an empty number means 0, and spaces around a number are
    // dropped, while one inside ("1 500") is refused. "1e999" is beyond the range of a double and
    // "nan" is no usable amount, so both are refused. The warranty must be written as a whole
    // number: even "14.0" fails.
    const Case cases[] = {
        {"1500,50", "", "14", true, 1500.5, 14},
        {"", "", "", true, 0, 0},
        {" 1200 ", "-5", "-3", true, 1200, -3},  // negative values are not refused
        {"1500", "0", " +30 ", true, 1500, 30},
        {"1 500", "", "", false, 0, 0},
        {"1e999", "", "", false, 0, 0},
        {"", "1e999", "", false, 0, 0},
        {"", "nan", "", false, 0, 0},
        {"", "", "14.0", false, 0, 0},
        {"", "", "14.5", false, 0, 0},
        {"", "", "1_4", false, 0, 0},
    };
    for (const Case& c : cases) {
        const ServiceForm f =
            Services::read_form(QStringLiteral("  Замена АКБ "), QStringLiteral(" Ремонт "), QString::fromUtf8(c.price),
                                QString::fromUtf8(c.cost), QString::fromUtf8(c.warranty));
        // Has to stop the test on a mismatch, because the lines below dereference the fields.
        ASSERT_EQ(f.fields.has_value(), c.ok) << c.price << " / " << c.cost << " / " << c.warranty;
        if (c.ok) {
            EXPECT_EQ(f.fields->name, "Замена АКБ");
            EXPECT_EQ(f.fields->category, "Ремонт");
            EXPECT_EQ(f.fields->price, c.price_value);
            EXPECT_EQ(f.fields->warranty_days, c.warranty_value);
        } else {
            EXPECT_EQ(f.warning, "Проверьте цену, себестоимость и гарантию.");
        }
    }
}

TEST(ServicesForm, EmptyNameComesBeforeTheNumbers) {
    // The name and the price are both wrong here, and the warning about the name wins.
    const ServiceForm f = Services::read_form(QStringLiteral("   "), {}, QStringLiteral("abc"), {}, {});
    EXPECT_FALSE(f.fields);
    EXPECT_EQ(f.warning, "Введите название услуги.");
}

TEST(Services, ListsActiveFirstThenCategoryThenName) {
    TestDb t;
    Services s(t.db(), t.clock);
    // The four seeded services, all active, by category.
    EXPECT_EQ(names(s.list()),
              QStringList({"Диагностика", "Чистка системы охлаждения", "Установка ОС", "Замена дисплейного модуля"}));

    // Added in reverse alphabetical order, so that insertion order cannot pass for sorting by
    // name.
    const qint64 b = s.add(fields("Б-услуга", "Аудио", 100));
    s.add(fields("А-услуга", "Аудио", 100));
    const qint64 off = s.add(fields("Выключенная", "", 100));
    ASSERT_TRUE(s.toggle(off));
    ASSERT_TRUE(s.toggle(b));
    const auto list = s.list();
    // The two switched-off services follow all active ones and are sorted by the same rule among
    // themselves: the empty category of "Выключенная" comes before "Аудио".
    EXPECT_EQ(names(list), QStringList({"А-услуга", "Диагностика", "Чистка системы охлаждения", "Установка ОС",
                                        "Замена дисплейного модуля", "Выключенная", "Б-услуга"}));
    EXPECT_FALSE(list.back().active);
    EXPECT_TRUE(list.front().active);
}

TEST(Services, ToggleTreatsAnyNonZeroAsActiveAndStampsTheTime) {
    TestDb t;
    Services s(t.db(), t.clock);
    // Puts in a value that toggling does not produce. 5 counts as active, so the first toggle
    // gives 0 and the second gives 1, not 5 again.
    t.db().exec("UPDATE services SET active = 5 WHERE id = 1");
    t.clock.advance(3600);
    ASSERT_TRUE(s.toggle(1));
    EXPECT_EQ(t.db().scalar("SELECT active FROM services WHERE id = 1").toInt(), 0);
    EXPECT_EQ(t.db().scalar("SELECT updated_at FROM services WHERE id = 1").toString(), "2026-12-20 11:30:00");
    ASSERT_TRUE(s.toggle(1));
    EXPECT_EQ(t.db().scalar("SELECT active FROM services WHERE id = 1").toInt(), 1);
    EXPECT_FALSE(s.toggle(999));
}

TEST(Services, UpdateKeepsTheActiveFlagAndOrderLines) {
    TestDb t;
    Services s(t.db(), t.clock);
    const qint64 id = s.add(fields("Пайка", "Ремонт", 800, 100, 7));
    // Switched off before the edit, since an update that reset the flag to active would go
    // unnoticed on an active service.
    ASSERT_TRUE(s.toggle(id));
    // A line copied into an order earlier.
    t.db().exec(
        "INSERT INTO customers(full_name, phone, created_at) VALUES('Клиент', '+7 900', '2026-01-01 00:00:00')");
    // The customer id 1 here and the order id 1 in the next insert hold because both tables start
    // out empty.
    t.db().exec(
        "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, received_at, status, created_at, "
        "updated_at) VALUES('ZT-0001', 1, 'Ноутбук', 'Не включается', '2026-01-01', 'Новый', '2026-01-01', "
        "'2026-01-01')");
    t.db().exec(
        "INSERT INTO repair_items(repair_id, item_type, source_id, name, qty, unit_price, unit_cost, warranty_days, "
        "created_at) VALUES(1, 'service', ?, 'Пайка', 1, 800, 100, 7, '2026-01-01')",
        {id});

    t.clock.advance(60);
    ASSERT_TRUE(s.update(id, fields("Пайка BGA", "Ремонт", 1500.5, 200, 30)));
    const auto got = s.find(id);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->name, "Пайка BGA");
    EXPECT_EQ(got->price, 1500.5);
    EXPECT_EQ(got->cost, 200);
    EXPECT_EQ(got->warranty_days, 30);
    EXPECT_FALSE(got->active);
    EXPECT_EQ(t.db().scalar("SELECT updated_at FROM services WHERE id = ?", {id}).toString(), "2026-12-20 10:31:00");
    // An edit moves updated_at by the 60 seconds and leaves created_at as it was.
    EXPECT_EQ(t.db().scalar("SELECT created_at FROM services WHERE id = ?", {id}).toString(), "2026-12-20 10:30:00");

    ASSERT_TRUE(s.remove(id));
    EXPECT_FALSE(s.find(id));
    EXPECT_FALSE(s.update(id, fields("x", "", 0)));
    // The order line holds its own name and price, so neither the edit nor the removal reaches it.
    // Its source_id still carries the id of the removed service and may therefore point at
    // nothing.
    const auto line = t.db().one("SELECT name, unit_price, source_id FROM repair_items");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(u"name"), "Пайка");
    EXPECT_EQ(line->real(u"unit_price"), 800);
    EXPECT_EQ(line->integer(u"source_id"), id);
}

TEST(Services, ASwitchedOffServiceIsNoLongerOfferedForNewLines) {
    TestDb t;
    Services s(t.db(), t.clock);
    const qint64 id = s.add(fields("Пайка", "Ремонт", 800));
    // Queries the choices anew on each call, so the same check can run before and after the
    // toggle.
    auto offered = [&] {
        QStringList out;
        for (const SourceChoice& c : OrderLines::prepare_sources(t.db(), QStringLiteral("service")))
            out << c.entry.name;
        return out;
    };
    EXPECT_TRUE(offered().contains("Пайка"));
    ASSERT_TRUE(s.toggle(id));
    EXPECT_FALSE(offered().contains("Пайка"));
    EXPECT_TRUE(names(s.list()).contains("Пайка"));
}
