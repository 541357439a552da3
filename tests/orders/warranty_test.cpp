// The warranty of a handed-over order and the warranty repair started from it.
#include <gtest/gtest.h>

#include <QProcess>

#include "documents/order_pdf.h"
#include "order_fixture.h"
#include "orders/device_history.h"
#include "orders/warranty.h"

namespace {

// Text that is not a real ISO date gives an invalid QDate, so the expected dates must be written
// as yyyy-MM-dd.
QDate day(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), QStringLiteral("yyyy-MM-dd")); }

TEST(Warranty, TheLastDayIsTheIssueDayPlusTheDays) {
    struct Case {
        const char* status;
        const char* issued_at;
        qint64 days;
        const char* last;  // nullptr: no warranty
    };
    // The time of day plays no part: one day from 23:59:59 on March 1 ends on March 2. A date
    // without a time is accepted, and 2026-12-20 plus 14 days runs into the next year. A status
    // other than "Выдан", a term of zero or less, or a date that can't be read, such as February
    // 30, gives no warranty at all.
    const Case cases[] = {
        {"Выдан", "2026-03-01 10:00:00", 30, "2026-03-31"},
        {"Выдан", "2026-03-01 23:59:59", 1, "2026-03-02"},
        {"Выдан", "2024-01-30 18:00:00", 30, "2024-02-29"},  // runs to a leap day
        {"Выдан", "2023-01-30 18:00:00", 30, "2023-03-01"},  // no leap day that year
        {"Выдан", "2024-02-29 12:00:00", 1, "2024-03-01"},   // issued on a leap day
        {"Выдан", "2024-02-29 12:00:00", 365, "2025-02-28"},
        {"Выдан", "2026-12-20", 14, "2027-01-03"},
        {"Выдан", "2026-03-01 10:00:00", 0, nullptr},
        {"Выдан", "2026-03-01 10:00:00", -5, nullptr},
        {"Готов", "2026-03-01 10:00:00", 30, nullptr},  // moved back after the hand-over
        {"Выдан", "", 30, nullptr},
        {"Выдан", "now", 30, nullptr},
        {"Выдан", "2026-02-30 10:00:00", 30, nullptr},
        {"Выдан", "01.03.2026", 30, nullptr},
    };
    for (const Case& c : cases) {
        const auto last = Warranty::last_day(QString::fromUtf8(c.status), QString::fromLatin1(c.issued_at), c.days);
        if (!c.last) {
            EXPECT_FALSE(last) << c.issued_at << " " << c.days;
            continue;
        }
        // ASSERT stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(last) << c.issued_at << " " << c.days;
        EXPECT_EQ(*last, day(c.last)) << c.issued_at << " " << c.days;
    }
}

TEST(Warranty, TheLastDayIsCoveredAndTheNextIsNot) {
    const QDate last = day("2024-02-29");
    // The last day itself is still covered; the cover ends with the day after it, here March 1 of
    // a leap year.
    EXPECT_TRUE(Warranty::covers(last, day("2024-02-28")));
    EXPECT_TRUE(Warranty::covers(last, day("2024-02-29")));
    EXPECT_FALSE(Warranty::covers(last, day("2024-03-01")));
    EXPECT_EQ(Warranty::active_text(last), "На гарантии до 29.02.2024");
    EXPECT_EQ(Warranty::ended_text(last), "Гарантия действовала до 29.02.2024");
    EXPECT_EQ(Warranty::note_for("ZT-0007"), "Гарантийный ремонт по заказу ZT-0007");
}

// A handed-over order with a 30-day warranty, issued on 2026-12-20.
qint64 handed_over(SaverFixture& fx, const QString& ticket = QStringLiteral("ZT-0001")) {
    // Saved twice, as in real work: the first save creates the repair and fills in repair_id, the
    // second hands the same repair over with its warranty term. The serial number is what the
    // device history test searches by.
    OrderForm f = intake_form(ticket);
    f.serial_no = QStringLiteral("SN-42");
    fx.save(f);
    f.status = QStringLiteral("Выдан");
    f.warranty_days = QStringLiteral("30");
    HandoverAnswer answer;
    // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(fx.save(f, answer.ask()).ok());
    return *f.repair_id;
}

TEST(Warranty, TheFirstSaveOfAWarrantyRepairLinksItToItsOrder) {
    SaverFixture fx;
    const qint64 original = handed_over(fx);
    // December 20 plus 30 days: 11 days to the end of the month and 19 in January.
    EXPECT_EQ(*Warranty::last_day(repair_row(fx.db(), original)), day("2027-01-19"));

    OrderForm w = intake_form(QStringLiteral("ZT-0002"));
    w.internal_notes = Warranty::note_for("ZT-0001");
    // This id makes the link on saving; the internal note above is just text for people.
    w.warranty_of = original;
    ASSERT_TRUE(fx.save(w).ok());
    const auto origin = Warranty::origin_of(fx.db(), *w.repair_id);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->original_id, original);
    EXPECT_EQ(origin->original_ticket, "ZT-0001");
    EXPECT_TRUE(origin->original_exists);
    // The link runs one way: the original order has no origin of its own.
    EXPECT_FALSE(Warranty::origin_of(fx.db(), original));
    // Later saves add no second link.
    w.diagnostics = QStringLiteral("Тот же разъём");
    ASSERT_TRUE(fx.save(w).ok());
    EXPECT_EQ(count(fx.db(), "warranty_repairs"), 1);

    // The receipt says that it is a warranty repair.
    const QString path = OrderPdf(fx.db(), fx.tdb.dir()).generate_repair_pdf(*w.repair_id, "receipt");
    // Needs the pdftotext tool on the machine; "-" sends the text to standard output. If the
    // program can't start, waitForFinished returns false and the test stops there.
    QProcess p;
    p.start("pdftotext", {path, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    // simplified() turns line breaks and runs of spaces into single spaces, so the sentence is
    // found even where the receipt wraps it.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    EXPECT_TRUE(text.contains("Гарантийный ремонт по заказу ZT-0001, гарантия до 19.01.2027")) << text.toStdString();
    const QString plain_receipt = OrderPdf(fx.db(), fx.tdb.dir()).generate_repair_pdf(original, "receipt");
    p.start("pdftotext", {plain_receipt, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_FALSE(QString::fromUtf8(p.readAllStandardOutput()).contains("Гарантийный ремонт"));

    // The link outlives the original order.
    fx.db().exec("DELETE FROM repair_items WHERE repair_id = ?", {original});
    fx.db().exec("DELETE FROM repairs WHERE id = ?", {original});
    // The ticket number can still be read without the original's row, while original_exists tells
    // the caller that there is no order left to open.
    const auto kept = Warranty::origin_of(fx.db(), *w.repair_id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->original_ticket, "ZT-0001");
    EXPECT_FALSE(kept->original_exists);
}

TEST(Warranty, TheDeviceHistoryLineSaysUntilWhenAnOrderIsCovered) {
    SaverFixture fx;
    handed_over(fx);
    // Neither a repair id nor the last text is given, so the serial number alone has to find the
    // visit.
    const auto visits = DeviceHistory::visits(fx.db(), std::nullopt, QStringLiteral("SN-42"), QString());
    ASSERT_EQ(visits.size(), 1u);
    // The warranty part depends on the day passed in: it is there on the last covered day, January
    // 19, and gone on January 20. Without a day the line never mentions the warranty, even though
    // the order has one.
    EXPECT_EQ(DeviceHistory::line(visits, day("2027-01-19")),
              "Этот аппарат уже был в ремонте: ZT-0001 (2026-12-20, Выдан, На гарантии до 19.01.2027)");
    EXPECT_EQ(DeviceHistory::line(visits, day("2027-01-20")),
              "Этот аппарат уже был в ремонте: ZT-0001 (2026-12-20, Выдан)");
    EXPECT_EQ(DeviceHistory::line(visits), "Этот аппарат уже был в ремонте: ZT-0001 (2026-12-20, Выдан)");
}

}  // namespace
