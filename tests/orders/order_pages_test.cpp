/*
 * Checks the paged order list against a plain SQL join sorted in the database. The fixture fills a
 * fresh database with seeded random orders, full of ties, NULLs and references to missing rows;
 * expected() gives the ids in reference order and ids() reads them from the pages. The tests then
 * cover three ways of getting an ordering: built on demand, kept in OrderOrderings while the
 * tables change, and prepared ahead from the database file. Foreign keys are off while rows with
 * missing customers or technicians are inserted.
 */
#include "orders/order_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "common/vocab.h"
#include "store/db.h"
#include "store/search_index.h"
#include "support/test_db.h"

namespace {

using By = OrderSort::By;
// The sort loops of the tests run over this list, so a column left out of it goes untested.
const By SORTS[] = {By::Id,     By::Ticket, By::Date,   By::Client, By::Phone,
                    By::Device, By::Model,  By::Status, By::Master, By::Cost};

class OrderPagesTest : public ::testing::Test {
protected:
    OrderPagesTest() {
        // A fixed seed and plain modulo draws give the same orders on each run, so a failure can
        // be repeated.
        std::mt19937 rng(11);
        auto pick = [&](const QStringList& from) { return from[int(rng() % from.size())]; };
        // Eight customers are drawn from five distinct names, so some names must repeat and ties
        // have to be settled. The mixed case and alphabets exercise text comparison.
        const QStringList names = {"Иванов Иван", "иванов пётр", "Ivanov Ivan", "Ёлкин", "Ёлкин", "Б"};
        for (int i = 0; i < 8; ++i)
            customers_.push_back(db().exec("INSERT INTO customers(full_name, phone, created_at) VALUES(?, ?, '')",
                                           {pick(names), pick({"+7 912", "8 900", "", "+7 999"})})
                                     .last_insert_id);
        // The first entry is NULL, an order with no technician. Two of the three users share a
        // name, so sorting by technician has ties between different ids.
        masters_ = {QVariant()};
        int login = 0;
        for (const char* n : {"Жуков", "Авдеев", "Жуков"})
            masters_.push_back(
                make_user(db(), "master", QStringLiteral("m%1").arg(++login), QString::fromUtf8(n)).integer(u"id"));
        masters_.push_back(777);  // no longer a user
        db().exec("PRAGMA foreign_keys=OFF");
        {
            Transaction tx(db());
            for (int i = 1; i <= 90; ++i) add_random(rng, i);
            tx.commit();
        }
        db().exec("PRAGMA foreign_keys=ON");
    }

    DB& db() { return tdb.db(); }

    // n keeps ticket numbers distinct: 7 becomes ZT-7 or ZT-7000. The tests use 1 to 90 and 5001,
    // and none of these equals another one times 1000.
    void add_random(std::mt19937& rng, int n) {
        auto pick = [&](const QStringList& from) { return from[int(rng() % from.size())]; };
        // Ticket numbers of different lengths, equal dates and amounts, NULL and empty brands, an
        // amount stored as text, a status outside the list, an order without its customer.
        const QVariant brand = rng() % 5 == 0 ? QVariant() : QVariant(pick({"", "Apple", "Lenovo"}));
        // About one amount in nine is text; the others are 0, 10, 20 or 30, so equal costs are
        // common.
        const QVariant cost = rng() % 9 == 0 ? QVariant(QStringLiteral("дорого")) : QVariant(double(rng() % 4) * 10);
        const qint64 customer = rng() % 30 == 0 ? 4242 : customers_[rng() % customers_.size()];
        db().exec(
            "INSERT INTO repairs(ticket_no, customer_id, device_type, brand, model, issue, status, "
            "assigned_master_id, final_cost, received_at, created_at, updated_at) "
            "VALUES(?, ?, ?, ?, ?, 'x', ?, ?, ?, ?, '', '')",
            {QStringLiteral("ZT-%1").arg(rng() % 2 ? n : n * 1000), customer, pick({"Ноутбук", "Смартфон", "ТВ"}),
             brand, pick({"A", "B", ""}), pick(STATUS_VALUES + QStringList{"Архив"}), masters_[rng() % masters_.size()],
             cost, pick({"2026-01-02", "2025-12-31 10:00", "2026-01-02 09:00", ""})});
    }

    // What the list must show: the plain join in the column's order, ties by id, same direction.
    std::vector<qint64> expected(const OrderListQuery& q, OrderSort sort) {
        QVariantList params;
        std::string sql = OrderList::reference_sql(q, params);
        // Cuts the reference query at its last ORDER BY and appends the order under test. Cutting
        // at the last one leaves an earlier ORDER BY, inside a subquery, in place.
        sql = sql.substr(0, sql.rfind(" ORDER BY")) + " ORDER BY ";
        const char* dir = sort.descending ? " DESC" : " ASC";
        // SQL applies a direction to one key alone, so it is repeated after each: keys "a, b"
        // descending become "a DESC, b DESC, r.id DESC". Splitting on ", " means that a key must
        // not contain that text itself.
        for (const QString& key : QString::fromLatin1(OrderSort::reference_order(sort.by)).split(", "))
            sql += key.toStdString() + dir + ", ";
        sql += std::string("r.id") + dir;
        std::vector<qint64> ids;
        // Relies on the order id being the first column of the reference query.
        for (const Row& r : db().all(sql, params)) ids.push_back(r.at(0).toLongLong());
        return ids;
    }

    static std::vector<qint64> ids(const OrderPages& pages) {
        std::vector<qint64> out;
        for (int i = 0; i < pages.count(); ++i) out.push_back(pages.id(i));
        return out;
    }

    // Three searches, two statuses and three employee filters (the first, the second and the last
    // of the map) make 18 queries. The last index is size() - 1, so the map must not be empty.
    std::vector<OrderListQuery> queries() {
        std::vector<OrderListQuery> out;
        const auto map = OrderList::employee_filter_map(db());
        for (const QString& search : {QString(), QStringLiteral("иванов"), QStringLiteral("zt-1")})
            for (const QString& status : {STATUS_FILTER_ALL, QStringLiteral("Новый")})
                for (const size_t e : {size_t(0), size_t(1), map.size() - 1}) out.push_back({search, status, map[e]});
        return out;
    }

    TestDb tdb;
    std::vector<qint64> customers_;
    std::vector<QVariant> masters_;
};

TEST_F(OrderPagesTest, EverySortAndFilterListsThePlainJoinInTheColumnsOrder) {
    // One set of orderings serves all 360 lists (18 queries, 10 columns, 2 directions), so an
    // ordering is also tested when reused under another filter.
    OrderOrderings orderings;
    int nonempty = 0;
    for (const OrderListQuery& q : queries())
        for (const By by : SORTS)
            for (const bool descending : {false, true}) {
                const OrderSort sort{by, descending};
                const OrderPages pages(db(), q, sort, orderings);
                const std::string what = (q.search + " | " + q.status + " | " + q.employee.label).toStdString() +
                                         " | " + OrderSort::reference_order(by) + (descending ? " desc" : "");
                ASSERT_EQ(ids(pages), expected(q, sort)) << what;
                nonempty += pages.count() > 0 ? 1 : 0;
            }
    // Two empty lists compare equal, so without this the test could pass while checking nothing.
    EXPECT_GT(nonempty, 100);
}

TEST_F(OrderPagesTest, AnyWindowOfRowsIsReadByPositionAndADeletedOrderKeepsItsPlace) {
    OrderOrderings orderings;
    const OrderPages pages(db(), {}, {By::Client, false}, orderings);
    // Makes sure that the window from row 17 is full and that row 23, used below, exists.
    ASSERT_GT(pages.count(), 40);
    const OrderRows all = OrderList::load(db(), {});
    for (const int first : {0, 17, pages.count() - 5, pages.count() + 3}) {
        OrderRows rows;
        pages.read(first, 10, rows);
        // The last two windows run over the end or start past it. With 90 rows, a start at 85
        // gives 5 rows, and a start at 93 gives -3, clamped to 0.
        ASSERT_EQ(rows.size(), std::clamp(pages.count() - first, 0, 10)) << first;
        for (int r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(rows.id(r), pages.id(first + r));
            // The full list is in another order, so the row is looked up by id before its fields
            // are compared.
            const int a = all.index_of(rows.id(r));
            for (int f = 0; f < OrderRows::FIELD_COUNT; ++f)
                EXPECT_EQ(rows.text(r, OrderRows::Field(f)), all.text(a, OrderRows::Field(f)));
        }
    }
    EXPECT_EQ(pages.row_of(pages.id(23)), 23);
    EXPECT_EQ(pages.row_of(4242424242), -1);

    // The pages were built before this delete. Row 1 keeps its id with blank text, and row 2 does
    // not move up, so positions on screen stay valid.
    db().exec("DELETE FROM repairs WHERE id = ?", {pages.id(1)});
    OrderRows rows;
    pages.read(0, 3, rows);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.id(1), pages.id(1));
    EXPECT_EQ(rows.text(1, OrderRows::Ticket), "");
    EXPECT_EQ(rows.id(2), pages.id(2));
    EXPECT_NE(rows.text(2, OrderRows::Ticket), "");
}

// The orderings kept between reloads, and the lists on screen, are moved in place after each
// write, not read again; they must equal those read afresh after every kind of write.
TEST_F(OrderPagesTest, OrderingsAndListsKeptAcrossWritesEqualFreshOnes) {
    OrderOrderings kept;
    // These pages are dropped at once; building them fills the kept orderings before the first
    // write.
    for (const By by : SORTS) OrderPages(db(), {}, {by, false}, kept);
    std::mt19937 rng(5);
    // The writes run in this order on one database and build on each other. Order 31, for example,
    // gets a new date and amount (31 % 7 = 3) and is deleted in the last step.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"new order",
         [&] {
             // The random order may point to a missing customer or technician, which enforced
             // foreign keys would reject.
             db().exec("PRAGMA foreign_keys=OFF");
             add_random(rng, 5001);
             db().exec("PRAGMA foreign_keys=ON");
         }},
        {"dates and amounts",
         [&] { db().exec("UPDATE repairs SET received_at = '2024-06-01', final_cost = 5 WHERE id % 7 = 3"); }},
        {"ticket, device, brand",
         [&] { db().exec("UPDATE repairs SET ticket_no = 'A', device_type = 'Ёж', brand = NULL WHERE id = 10"); }},
        {"status", [&] { db().exec("UPDATE repairs SET status = 'Готов' WHERE id IN (2, 4, 8)"); }},
        {"customer renamed",
         [&] { db().exec("UPDATE customers SET full_name = 'Яя', phone = '0' WHERE id = ?", {customers_[2]}); }},
        {"order moved to another customer",
         [&] { db().exec("UPDATE repairs SET customer_id = ? WHERE id = 12", {customers_[5]}); }},
        {"technician renamed", [&] { db().exec("UPDATE users SET full_name = 'Аа' WHERE full_name = 'Жуков'"); }},
        {"orders deleted", [&] { db().exec("DELETE FROM repairs WHERE id IN (1, 30, 31)"); }},
    };
    // The newest-first lists on screen are brought up to date by the orders each write changed.
    const std::vector<OrderListQuery> shown = {
        {}, {QStringLiteral("ёлкин"), STATUS_FILTER_ALL, {}}, {QString(), QStringLiteral("Готов"), {}}};
    std::vector<std::shared_ptr<OrderPages>> on_screen;
    for (const OrderListQuery& q : shown) on_screen.push_back(std::make_shared<OrderPages>(db(), q, OrderSort{}, kept));
    for (const auto& [what, write] : writes) {
        write();
        for (size_t i = 0; i < shown.size(); ++i) {
            const auto moved = OrderPages::after_writes(*on_screen[i]);
            ASSERT_TRUE(moved) << what;
            EXPECT_EQ(ids(*moved), expected(shown[i], {})) << what << " | " << shown[i].search.toStdString();
            // The next write is applied to the moved list, not to a rebuilt one, so an error in
            // one step carries on into later ones.
            on_screen[i] = moved;
        }
        for (const By by : SORTS) {
            OrderOrderings fresh;
            const OrderPages a(db(), {}, {by, false}, kept), b(db(), {}, {by, false}, fresh);
            // Kept orderings are compared with fresh ones and then with the join, which also
            // catches a mistake that both would share.
            ASSERT_EQ(ids(a), ids(b)) << what << " | " << OrderSort::reference_order(by);
            ASSERT_EQ(ids(a), expected({}, {by, false})) << what << " | " << OrderSort::reference_order(by);
        }
    }
}

// The orderings read ahead on a thread of their own are of any state of the file from the
// search copy's version on: taken up, they are moved into place like kept ones.
TEST_F(OrderPagesTest, OrderingsReadAheadEqualTheColumnsOrderAfterWritesBeforeAndAfterTheRead) {
    SearchMirror& mirror = db().search_mirror();
    mirror.ensure_loaded(db());
    // The version is taken before the three updates below, so the read ahead already contains
    // changes newer than it. Taking the orderings up must give the right order even so.
    const quint64 version = mirror.version();
    db().exec("UPDATE repairs SET final_cost = 1, status = 'Готов', received_at = '2027-01-01' WHERE id % 5 = 1");
    db().exec("UPDATE customers SET full_name = 'Аа' WHERE id = ?", {customers_[1]});
    db().exec("UPDATE users SET full_name = 'Яя' WHERE full_name = 'Авдеев'");
    OrderOrderings ahead;
    ahead.prepare(tdb.path(), version);
    // Waiting here puts the delete and update below firmly after the read, so the test covers
    // writes on both sides of it.
    ahead.wait_prepared();
    db().exec("DELETE FROM repairs WHERE id IN (3, 40)");
    db().exec("UPDATE repairs SET brand = 'Zz', ticket_no = 'B' || id, device_type = 'Ёж' WHERE id % 6 = 2");
    for (const By by : SORTS) {
        EXPECT_FALSE(ahead.pending(by));
        for (const bool descending : {false, true}) {
            const OrderPages pages(db(), {}, {by, descending}, ahead);
            EXPECT_EQ(ids(pages), expected({}, {by, descending})) << OrderSort::reference_order(by);
        }
    }
}

}  // namespace
