/*
 * Checks two lookups against a fixture database: turning scanned document text into an order id,
 * and listing a device's earlier orders by serial number or IMEI. The scan test keeps two answers
 * apart, whether the text has the document form and whether it names a stored order. The history
 * tests create orders through the fixture, then query with the two device values and an optional
 * order id to leave out. Every test builds its own fixture, so the same ticket numbers can be used
 * again.
 */
#include <gtest/gtest.h>

#include "order_fixture.h"
#include "orders/device_history.h"
#include "orders/order_scan.h"

TEST(OrderScan, ReadsTheDocumentCodeAndChecksItAgainstTheOrder) {
    SaverFixture f;
    const qint64 first = f.create(intake_form("ZT-0001"));
    const qint64 second = f.create(intake_form("ZT-0002"));
    // The id comes from the created order, so the valid code does not depend on how the database
    // numbers its rows.
    const QString code = QString("Zentaro CRM | Order ZT-0002 | ID %1").arg(second);
    // is_code and id are separate because a text can have the right form and still name no order:
    // ticket ZT-0009 with ID 999 gives true and no id, while the bare ticket "ZT-0002" gives
    // false.
    struct Case {
        QString text;
        bool is_code;
        std::optional<qint64> id;
    };
    const Case cases[] = {
        {code, true, second},
        {"  " + code + " \t", true, second},
        {QString("Zentaro CRM | Order ZT-0001 | ID %1").arg(second), true, std::nullopt},  // ticket and id disagree
        {QString("Zentaro CRM | Order ZT-0001 | ID %1").arg(first), true, first},
        {"Zentaro CRM | Order ZT-0009 | ID 999", true, std::nullopt},  // no such order
        {"Zentaro  CRM | Order ZT-0002 | ID 2", false, std::nullopt},
        {"zentaro crm | order ZT-0002 | id 2", false, std::nullopt},
        {"Other CRM | Order ZT-0002 | ID 2", false, std::nullopt},
        {"Zentaro CRM | Order ZT-0002 | ID", false, std::nullopt},
        {"Zentaro CRM | Order ZT-0002 | ID 2x", false, std::nullopt},
        {"ZT-0002", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const OrderScan::Result r = OrderScan::find(f.db(), c.text);
        EXPECT_EQ(r.is_code, c.is_code) << c.text.toStdString();
        EXPECT_EQ(r.repair_id, c.id) << c.text.toStdString();
    }
    // A ticket with blanks and bars inside reads whole.
    const auto odd = OrderScan::parse("Zentaro CRM | Order A | B | ID 7");
    // parse needs no database, so this order need not exist. The ticket must run up to the final "
    // | ID ".
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->ticket, "A | B");
    EXPECT_EQ(odd->repair_id, 7);
    // A deleted order is not found.
    f.db().exec("DELETE FROM repair_items WHERE repair_id = ?", {second});
    // The items naming the order are removed first, so no row is left pointing at a missing order.
    f.db().exec("DELETE FROM repairs WHERE id = ?", {second});
    EXPECT_EQ(OrderScan::find(f.db(), code).repair_id, std::nullopt);
    EXPECT_TRUE(OrderScan::find(f.db(), code).is_code);
}

namespace {

qint64 device_order(SaverFixture& f, const QString& ticket, const QString& serial, const QString& imei,
                    const QString& date) {
    OrderForm form = intake_form(ticket);
    form.serial_no = serial;
    form.imei = imei;
    form.received_at = date;
    return f.create(form);
}

QStringList tickets(const std::vector<DeviceHistory::Visit>& visits) {
    QStringList out;
    for (const auto& v : visits) out << v.ticket;
    return out;
}

}  // namespace

TEST(DeviceHistory, FindsEarlierOrdersBySerialOrImei) {
    SaverFixture f;
    device_order(f, "ZT-0001", "SN-1", "", "2026-01-10");
    device_order(f, "ZT-0002", "", "356938035643809", "2026-02-10");
    device_order(f, "ZT-0003", " SN-1 ", "", "2026-03-01");
    device_order(f, "ZT-0004", "SN-2", "", "2026-03-05");
    const qint64 now = device_order(f, "ZT-0005", "SN-1", "356938035643809", "2026-04-01");
    // One order gets another status, so the line below must show each visit's own.
    f.db().exec("UPDATE repairs SET status = 'Выдан' WHERE ticket_no = 'ZT-0003'");

    const auto both = DeviceHistory::visits(f.db(), now, "SN-1", "356938035643809");
    // ZT-0003 was entered with blanks around its serial and still matches; ZT-0002 matches by IMEI
    // alone.
    EXPECT_EQ(tickets(both), (QStringList{"ZT-0003", "ZT-0002", "ZT-0001"}));
    EXPECT_EQ(DeviceHistory::line(both),
              "Этот аппарат уже был в ремонте: ZT-0003 (2026-03-01, Выдан), ZT-0002 (2026-02-10, Новый), "
              "ZT-0001 (2026-01-10, Новый)");
    EXPECT_EQ(tickets(DeviceHistory::visits(f.db(), now, "  SN-1", "")), (QStringList{"ZT-0003", "ZT-0001"}));
    EXPECT_EQ(tickets(DeviceHistory::visits(f.db(), now, "", "356938035643809")), QStringList{"ZT-0002"});
    // Empty and blank values match nothing, not the orders without a serial number.
    EXPECT_TRUE(DeviceHistory::visits(f.db(), now, "", "").empty());
    EXPECT_TRUE(DeviceHistory::visits(f.db(), now, "   ", " ").empty());
    EXPECT_TRUE(DeviceHistory::line({}).isEmpty());
    // The order itself is never listed; a new order (no id yet) sees all.
    EXPECT_EQ(tickets(DeviceHistory::visits(f.db(), std::nullopt, "SN-2", "")), QStringList{"ZT-0004"});
    const qint64 sn2 = f.db().scalar("SELECT id FROM repairs WHERE ticket_no = 'ZT-0004'").toLongLong();
    EXPECT_TRUE(DeviceHistory::visits(f.db(), sn2, "SN-2", "").empty());
}

TEST(DeviceHistory, ListsAtMostFiveNewestFirst) {
    SaverFixture f;
    // arg(i, 4, 10, '0') pads 1 to "0001". Stopping at 7 keeps the month to one digit after the
    // zero, and leaves two orders beyond the limit of five: ZT-0002 and ZT-0001.
    for (int i = 1; i <= 7; ++i)
        device_order(f, QString("ZT-%1").arg(i, 4, 10, QChar('0')), "SN-9", "", QString("2026-0%1-01").arg(i));
    EXPECT_EQ(tickets(DeviceHistory::visits(f.db(), std::nullopt, "SN-9", "")),
              (QStringList{"ZT-0007", "ZT-0006", "ZT-0005", "ZT-0004", "ZT-0003"}));
}
