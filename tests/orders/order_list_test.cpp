/*
 * Tests the order list's queries and its status change directly on a test database, with no window
 * involved. Helpers insert customers and orders with plain SQL, and the tests read them back
 * through the list's loading functions and compare ticket numbers, newest first. One large
 * randomised test holds the paged reader against a plain reference query. A second fixture extends
 * the first and runs status changes with a scripted answer to the hand-over question, then looks
 * at the order, its history, the audit log and the cash table. Time stamps come from the test
 * clock, which reads 2026-12-20 10:30:00 until a test advances it.
 */
#include "orders/order_list.h"

#include <gtest/gtest.h>

#include <random>

#include "common/vocab.h"
#include "support/test_db.h"

namespace {

// The values of one repairs row that tests vary; order() fills in the other columns with
// constants. A test names the ticket and overrides only what its case is about.
struct OrderSpec {
    // Not explicit on purpose of use: order({ticket, 0, status}) builds the spec straight from a
    // braced list. The defaults give an unassigned "Новый" order with an empty brand and no cost.
    OrderSpec(QString t, qint64 c = 0, QString st = QStringLiteral("Новый"), QVariant m = {}, QString b = {},
              QString mo = QStringLiteral("IdeaPad 5"), QString i = QStringLiteral("Не включается"), double cost = 0)
        : ticket(std::move(t)),
          customer(c),
          status(std::move(st)),
          master(std::move(m)),
          brand(std::move(b)),
          model(std::move(mo)),
          issue(std::move(i)),
          final_cost(cost) {}
    QString ticket;
    // 0 means the shared default customer, which order() creates when it is first needed.
    qint64 customer;
    // Stored as it stands, so a test can also write a status outside STATUS_VALUES, such as
    // "Архив".
    QString status;
    QVariant master;  // null: unassigned
    QString brand;
    QString model;
    QString issue;
    double final_cost;
};

// Gives each test its own database and the helpers to fill it. GoogleTest builds a new fixture
// object for every test, so ids and the cached default customer do not carry over from one test to
// the next.
class OrderListTest : public ::testing::Test {
protected:
    DB& db() { return tdb.db(); }

    qint64 customer(const QString& name, const QString& phone) {
        return db()
            .exec("INSERT INTO customers(full_name, phone, created_at) VALUES(?, ?, '2026-01-01 10:00:00')",
                  {name, phone})
            .last_insert_id;
    }

    // Inserts the order with plain SQL, so no history, audit or cash rows come with it and tests
    // can count those from zero. The serial number and IMEI are the same on every order, which
    // lets the search test show that neither is searched. The dates are equal as well, so the
    // newest-first order the tests expect cannot come from them.
    qint64 order(const OrderSpec& o) {
        return db()
            .exec(
                "INSERT INTO repairs(ticket_no, customer_id, device_type, brand, model, serial_no, imei, "
                "issue, status, assigned_master_id, final_cost, received_at, created_at, updated_at) "
                "VALUES(?, ?, 'Ноутбук', ?, ?, 'SN-777', '350000000000001', ?, ?, ?, ?, "
                "'2026-03-14 09:30:05', '2026-03-14 09:30:05', '2026-03-14 09:30:05')",
                {o.ticket, o.customer ? o.customer : default_customer(), o.brand, o.model, o.issue, o.status, o.master,
                 o.final_cost})
            .last_insert_id;
    }

    // Creates the customer on first use and returns the same id afterwards. SQLite row ids given
    // out on insert start at 1 here, so 0 can stand for "not created yet".
    qint64 default_customer() {
        if (!default_customer_) default_customer_ = customer(QStringLiteral("Петров Пётр"), QStringLiteral("+7 900"));
        return default_customer_;
    }

    // Runs the query through the real loader and keeps only the ticket numbers, in list order.
    // Comparing the whole list checks the filter and the sorting in one go.
    QStringList tickets(const OrderListQuery& q) {
        const OrderRows rows = OrderList::load(db(), q);
        QStringList out;
        for (int i = 0; i < rows.size(); ++i) out << rows.text(i, OrderRows::Ticket);
        return out;
    }

    // Sets the search text alone; status and employee stay at the query's defaults, which leave
    // the list unfiltered.
    QStringList search(const QString& text) {
        OrderListQuery q;
        q.search = text;
        return tickets(q);
    }

    TestDb tdb;
    qint64 default_customer_ = 0;
};

// The three orders are chosen so that each search text points at one field. "Lenovo" stands only
// in a brand and "SN-777" only in the serial number, so a hit on either would mean the search
// reads a field it should not.
TEST_F(OrderListTest, SearchMatchesTicketNamePhoneModelIssueButNotBrandSerialOrImei) {
    const qint64 ivanov = customer(QStringLiteral("Иванов Иван"), QStringLiteral("+7 912 345-67-89"));
    const qint64 smith = customer(QStringLiteral("John Smith"), QStringLiteral("8-800"));
    order({QStringLiteral("ZT-0001"),
           ivanov,
           QStringLiteral("Новый"),
           {},
           QStringLiteral("Lenovo"),
           QStringLiteral("IdeaPad 5"),
           QStringLiteral("Не включается")});
    order({QStringLiteral("ZT-0002"),
           smith,
           QStringLiteral("Новый"),
           {},
           QStringLiteral("Apple"),
           QStringLiteral("MacBook Air"),
           QStringLiteral("Разбит экран 50%")});

    // A name with "Ё" and "ё" in it, in both cases. Lower-casing that covers only ASCII would miss
    // "ЁЛКИНА", and folding "ё" into "е" would wrongly let "елкина" through.
    const qint64 yolkina = customer(QStringLiteral("Ёлкина Алёна"), QStringLiteral("8 (812) 000"));
    order({QStringLiteral("ZT-0003"),
           yolkina,
           QStringLiteral("Новый"),
           {},
           QStringLiteral("Samsung"),
           QStringLiteral("Galaxy"),
           QStringLiteral("Не заряжается")});

    // A plain substring; letters compare without case in every alphabet, "ё" is not "е".
    struct Case {
        const char* text;
        QStringList expected;
    };
    // The wildcards of LIKE are tried as text: "0%" finds only the issue "Разбит экран 50%", and
    // "ZT-000_" finds nothing although three tickets would fit it as a pattern. "5" hits ZT-0001
    // through its phone and "IdeaPad 5", and ZT-0002 through "50%"; a row that matches in two
    // fields is still listed once.
    const Case cases[] = {
        {"", {"ZT-0003", "ZT-0002", "ZT-0001"}},     // newest first
        {"   ", {"ZT-0003", "ZT-0002", "ZT-0001"}},  // blanks are trimmed to nothing
        {" ZT-0001 ", {"ZT-0001"}},                  // the text is trimmed
        {"Иванов", {"ZT-0001"}},                     // customer's name
        {"иванов", {"ZT-0001"}},                     // Cyrillic case folds
        {"ИВАН", {"ZT-0001"}},
        {"345-67", {"ZT-0001"}},       // customer's phone
        {"MacBook", {"ZT-0002"}},      // model
        {"macbook AIR", {"ZT-0002"}},  // Latin case folds
        {"экран", {"ZT-0002"}},        // issue
        {"john smith", {"ZT-0002"}},   // customer's name, Latin
        {"ёлкина", {"ZT-0003"}},       // "Ё" and "ё" are one letter
        {"ЁЛКИНА", {"ZT-0003"}},
        {"алёна", {"ZT-0003"}},
        {"елкина", {}},  // "е" is another
        {"zt-000", {"ZT-0003", "ZT-0002", "ZT-0001"}},
        {"ZT-000_", {}},  // "_" is an ordinary character
        {"_", {}},
        {"0%", {"ZT-0002"}},  // and so is "%"
        {"%", {"ZT-0002"}},
        {"5", {"ZT-0002", "ZT-0001"}},  // one character
        {"Lenovo", {}},                 // brand alone is not searched
        {"SN-777", {}},                 // nor the serial number
        {"350000000000001", {}},        // nor the IMEI
    };
    // Texts are kept as UTF-8 char pointers and decoded here; the raw text is printed on a failure
    // so that the case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(search(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// Checks the display texts of two rows that differ in brand, master and rounding. The later
// insert, ZT-0002, comes first, so row 0 is the Apple order and row 1 the Galaxy one.
TEST_F(OrderListTest, RowsCarryTheCellTexts) {
    const qint64 master =
        make_user(db(), QStringLiteral("master"), QStringLiteral("m1"), QStringLiteral("Сидоров")).integer(u"id");
    // The cost 1500.125 is exact in binary and so a true tie at two decimals; it is expected to go
    // to the even digit, 1500.12. The blanks around "Galaxy" must be gone from the model text.
    order({QStringLiteral("ZT-0001"), 0, QStringLiteral("Готов"), master, QString(), QStringLiteral("  Galaxy  "),
           QStringLiteral("Экран"), 1500.125});
    order({QStringLiteral("ZT-0002"),
           0,
           QStringLiteral("Новый"),
           {},
           QStringLiteral("Apple"),
           QStringLiteral("iPhone"),
           QStringLiteral("Экран"),
           2.675});
    // An empty query lists everything. The size is asserted first because the lines below index
    // rows 0 and 1.
    const OrderRows rows = OrderList::load(db(), {});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.text(0, OrderRows::Ticket), "ZT-0002");
    // The stored value is "2026-03-14 09:30:05"; the cell shows the day without the time.
    EXPECT_EQ(OrderList::date_text(rows, 0), "2026-03-14");
    EXPECT_EQ(rows.text(0, OrderRows::Client), "Петров Пётр");
    EXPECT_EQ(OrderList::model_text(rows, 0), "Apple iPhone");
    // The double nearest to 2.675 lies slightly below it, so two decimals give 2.67 and not 2.68.
    EXPECT_EQ(OrderList::cost_text(rows, 0), "2.67");
    EXPECT_EQ(rows.text(0, OrderRows::Master), "");
    EXPECT_EQ(OrderList::model_text(rows, 1), "Galaxy");  // empty brand: the model alone, trimmed
    EXPECT_EQ(OrderList::cost_text(rows, 1), "1500.12");
    EXPECT_EQ(rows.text(1, OrderRows::Master), "Сидоров");
    EXPECT_EQ(rows.index_of(rows.id(1)), 1);
    // An id that is not in the list gives -1 rather than a row number, so callers have to test for
    // it before they index.
    EXPECT_EQ(rows.index_of(999), -1);
}

// The map starts with the two fixed entries, followed by the people sorted by name. A technician
// is in it even without orders (Авдеев), and another role only while orders are assigned to that
// person (Борисов but not Волков).
TEST_F(OrderListTest, EmployeeFilterMapListsTechniciansAndAnyoneWithOrders) {
    const qint64 zhukov =
        make_user(db(), QStringLiteral("master"), QStringLiteral("zh"), QStringLiteral("Жуков")).integer(u"id");
    const qint64 avdeev =
        make_user(db(), QStringLiteral("master"), QStringLiteral("av"), QStringLiteral("Авдеев")).integer(u"id");
    // A former technician: role changed and blocked, still assigned to an order.
    const qint64 former =
        make_user(db(), QStringLiteral("manager"), QStringLiteral("bo"), QStringLiteral("Борисов")).integer(u"id");
    // Blocking the account must not take the person out of the filter, or the orders still
    // assigned to him could not be picked by name.
    db().exec("UPDATE users SET active = 0 WHERE id = ?", {former});
    make_user(db(), QStringLiteral("manager"), QStringLiteral("vo"), QStringLiteral("Волков"));  // no orders
    order({QStringLiteral("ZT-0001"), 0, QStringLiteral("Новый"), former});
    order({QStringLiteral("ZT-0002"), 0, QStringLiteral("Новый"), zhukov});
    order({QStringLiteral("ZT-0003"), 0, QStringLiteral("Новый"), zhukov});
    // No master given, so a NULL is stored; this is the order that "Без сотрудника" has to find.
    order({QStringLiteral("ZT-0004")});

    // The id is part of each label, which keeps two people of the same name apart.
    const auto map = OrderList::employee_filter_map(db());
    QStringList labels;
    for (const auto& e : map) labels << e.label;
    EXPECT_EQ(labels, (QStringList{"Все сотрудники", "Без сотрудника", QStringLiteral("Авдеев (ID %1)").arg(avdeev),
                                   QStringLiteral("Борисов (ID %1)").arg(former),
                                   QStringLiteral("Жуков (ID %1)").arg(zhukov)}));
    EXPECT_EQ(map[0].kind, EmployeeFilter::Kind::All);
    EXPECT_EQ(map[1].kind, EmployeeFilter::Kind::Unassigned);

    // entry is an index into the map checked above: 0 is everyone, 1 the unassigned, 2 Авдеев with
    // no orders, 3 Борисов and 4 Жуков. The label check comes first because these numbers depend
    // on that order.
    struct Case {
        size_t entry;
        QStringList expected;
    };
    const Case cases[] = {{0, {"ZT-0004", "ZT-0003", "ZT-0002", "ZT-0001"}},
                          {1, {"ZT-0004"}},
                          {2, {}},
                          {3, {"ZT-0001"}},
                          {4, {"ZT-0003", "ZT-0002"}}};
    for (const Case& c : cases) {
        OrderListQuery q;
        q.employee = map[c.entry];
        EXPECT_EQ(tickets(q), c.expected) << map[c.entry].label.toStdString();
    }
}

// "Архив" is not one of STATUS_VALUES. Such an order must stay visible in the unfiltered list,
// while no single status of the list brings it up.
TEST_F(OrderListTest, StatusFilterListsAnUnknownStatusOnlyUnderAll) {
    order({QStringLiteral("ZT-0001"), 0, QStringLiteral("Готов")});
    order({QStringLiteral("ZT-0002"), 0, QStringLiteral("Архив")});
    order({QStringLiteral("ZT-0003"), 0, QStringLiteral("Новый")});
    OrderListQuery q;
    EXPECT_EQ(tickets(q), (QStringList{"ZT-0003", "ZT-0002", "ZT-0001"}));
    QStringList seen;
    // Collects the hits of each known status in turn. ZT-0003 comes before ZT-0001 because "Новый"
    // precedes "Готов" in STATUS_VALUES; ZT-0002 is missing because its status is never asked for.
    for (const QString& s : STATUS_VALUES) {
        q.status = s;
        seen += tickets(q);
    }
    EXPECT_EQ(seen, (QStringList{"ZT-0003", "ZT-0001"}));
    // Filters combine with the search.
    q.status = QStringLiteral("Готов");
    // ZT-0003 exists but is "Новый", so the search alone would find it. An empty result shows that
    // both conditions must hold.
    q.search = QStringLiteral("ZT-0003");
    EXPECT_TRUE(tickets(q).isEmpty());
}

TEST_F(OrderListTest, AnOrderWithoutItsCustomerRowIsNotListed) {
    order({QStringLiteral("ZT-0001")});
    db().exec("PRAGMA foreign_keys=OFF");
    db().exec(
        "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
        "updated_at) VALUES('ZT-0002', 999, 'Ноутбук', 'x', 'Новый', '', '', '')");
    db().exec("PRAGMA foreign_keys=ON");
    EXPECT_EQ(search(QString()), QStringList{"ZT-0001"});
}

// The list reads its rows a page at a time from the search index; the plain JOIN of
// reference_sql, folding every text as it goes, must give exactly the same rows for every
// search and filter, however the pages are cut.
TEST_F(OrderListTest, ReadsTheSameRowsAsThePlainJoin) {
    // The seed is fixed, so a failing combination comes back when the same build is run again.
    std::mt19937 rng(7);
    auto pick = [&](const QStringList& from) { return from[int(rng() % from.size())]; };
    // Names repeat the same letters in different cases and alphabets, and one holds "50%". With
    // the search texts below they exercise case folding and literal wildcards on many rows at
    // once.
    const QStringList names = {"Иванов Иван", "иванов пётр", "Ivanov Ivan", "IVANOVA Anna", "Ёлкин", "50% Скидка"};
    const QStringList phones = {"+7 912 000-00-01", "8 (900) 123", "", "+7 999"};
    std::vector<qint64> customers;
    for (int i = 0; i < 12; ++i) customers.push_back(customer(pick(names), pick(phones)));
    // A customer with a far-flung id, typed in by hand.
    db().exec("INSERT INTO customers(id, full_name, phone, created_at) VALUES(1000000000000, 'Далёкий', '1', '')");
    // The id lies far beyond 32 bits and leaves a huge gap after the others, so code that narrows
    // ids or expects them to be dense would give a different list.
    customers.push_back(1000000000000);
    // The leading null QVariant makes part of the orders unassigned.
    std::vector<QVariant> masters = {QVariant()};
    for (const char* n : {"Жуков", "Авдеев", "Борисов"})
        masters.push_back(make_user(db(), "master", QString::fromUtf8(n), QString::fromUtf8(n)).integer(u"id"));
    const qint64 manager = make_user(db(), "manager", "mgr", "Менеджер").integer(u"id");
    masters.push_back(manager);
    // "Архив" is added so that both queries also meet a status the program does not know, as
    // stored value and as filter.
    const QStringList statuses = STATUS_VALUES + QStringList{"Архив"};
    const QStringList brands = {"", "Lenovo", "Apple", "Samsung"};
    // "ZT-0001" is a model here as well as a ticket, and "ivanov" also occurs in an issue below.
    // One search can thus hit different fields of different orders, or several fields of one
    // order.
    const QStringList models = {"IdeaPad", "iPhone 13", "Galaxy", "", "ZT-0001"};
    const QStringList issues = {"Разбит экран", "не включается", "Не включается", "ivanov уронил", "нет звука"};
    for (int i = 1; i <= 150; ++i) {
        // Costs are multiples of 1/8, which a double holds exactly, so they can be compared with
        // EXPECT_EQ after the trip through the database.
        OrderSpec o(QStringLiteral("ZT-%1").arg(i, 4, 10, QLatin1Char('0')), customers[rng() % customers.size()],
                    pick(statuses), masters[rng() % masters.size()], pick(brands), pick(models), pick(issues),
                    double(rng() % 100000) / 8);
        // Completion days around the line of "waiting too long" on 2026-12-20: 14 days back is
        // not yet, 15 is.
        const QVariant completed[] = {QVariant(),   "2026-12-06 10:00:00", "2026-12-05 23:59:59",
                                      "2026-12-05", "2025-01-01 09:00:00", "now",
                                      "позавчера"};
        // Besides proper stamps the column gets a date without a time, a NULL and texts that are
        // no dates. SQLite's date functions take "now" as the current moment and return NULL for
        // "позавчера", so both queries must treat such values alike.
        db().exec("UPDATE repairs SET completed_at = ? WHERE id = ?",
                  {completed[rng() % std::size(completed)], order(o)});
    }
    db().exec("PRAGMA foreign_keys=OFF");
    // No customer row; a technician who is no longer a user; NULL brand and model.
    db().exec(
        "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
        "updated_at) VALUES('ZT-9001', 424242, 'Ноутбук', 'Разбит экран', 'Новый', '', '', '')");
    // The customer exists here, so the order must be listed although its brand, model and
    // technician cannot be resolved. Together with the 150 generated orders it makes the 151 rows
    // counted at the end.
    db().exec(
        "INSERT INTO repairs(ticket_no, customer_id, device_type, brand, model, issue, status, "
        "assigned_master_id, received_at, created_at, updated_at) "
        "VALUES('ZT-9002', ?, 'Ноутбук', NULL, NULL, 'Разбит экран', 'Новый', 777, '', '', '')",
        {customers[0]});
    db().exec("PRAGMA foreign_keys=ON");

    const auto map = OrderList::employee_filter_map(db());
    // The texts cover blanks, single letters, wildcards, a brand that must not match and the same
    // name in several cases. "далекий" differs from "Далёкий" by one letter and is there to find
    // nobody.
    const QStringList searches = {"",        "   ",     "иванов", "Иванов", "ivanov", "ZT-00_",  "%",
                                  "50%",     "Lenovo",  "Galaxy", "+7 9",   "экран",  "ZT-0001", "Далёкий",
                                  "ДАЛЁКИЙ", "далекий", "ё",      "_",      "i",      "IVANOVA"};
    // Counters for the checks after the loops: the number of combinations, how many of them had
    // rows, and the rows seen under the waiting filter.
    int compared = 0, nonempty = 0;
    int waiting = 0;
    for (const QString& search : searches)
        for (const QString& status : QStringList{STATUS_FILTER_ALL} + statuses)
            for (const EmployeeFilter& e : map)
                for (const std::optional<QString>& waiting_on :
                     {std::optional<QString>(), std::optional<QString>("2026-12-20")}) {
                    // The last member is the day from which waiting is counted; without a value
                    // that filter is off.
                    OrderListQuery q{search, status, e, waiting_on};
                    QVariantList params;
                    // The expected rows come from the plain query, which fills params with the
                    // values it binds.
                    const auto expected = db().all(OrderList::reference_sql(q, params), params);
                    const OrderRows got = OrderList::load(db(), q);
                    const std::string what =
                        (search + " | " + status + " | " + e.label + " | " + waiting_on.value_or("—")).toStdString();
                    if (waiting_on) waiting += got.size();
                    // The sizes must agree before the loop, since it indexes expected by the row
                    // numbers of got.
                    ASSERT_EQ(size_t(got.size()), expected.size()) << what;
                    for (int r = 0; r < got.size(); ++r) {
                        // The reference row has the id in column 0, the final cost in column 1 and
                        // then the text fields in the order of OrderRows::Field, hence 2 + f
                        // below. A new field must be added in the same place on both sides.
                        const Row& x = expected[size_t(r)];
                        ASSERT_EQ(got.id(r), x.at(0).toLongLong()) << what;
                        EXPECT_EQ(got.final_cost(r), x.at(1).toDouble()) << what;
                        for (int f = 0; f < OrderRows::FIELD_COUNT; ++f)
                            EXPECT_EQ(got.text(r, OrderRows::Field(f)), x.at(2 + f).toString())
                                << what << " field " << f;
                    }
                    ++compared;
                    nonempty += got.empty() ? 0 : 1;
                    // Read a few rows at a time, as the view does when scrolled: the same rows.
                    OrderCursor cursor(db(), q);
                    // fetch appends to the rows already there, seven at a time. Seven does not
                    // divide most result sizes evenly, so the last, shorter page is tested too.
                    OrderRows paged;
                    while (!cursor.at_end()) cursor.fetch(paged, 7);
                    ASSERT_EQ(paged.size(), got.size()) << what;
                    for (int r = 0; r < got.size(); ++r) ASSERT_EQ(paged.id(r), got.id(r)) << what;
                }
    // Two empty lists are equal as well, so the comparison would prove little if most searches
    // found nothing. The two checks make sure that it had rows to work on, also under the waiting
    // filter.
    EXPECT_GT(nonempty, compared / 4);  // the cases are not all empty
    EXPECT_GT(waiting, 0);

    // The reload's employee map is the plain one, and a vanished label falls back to all.
    OrderListing listing;
    // The employee is passed as a label, the way the combo box holds it, and read_listing looks it
    // up in the map it has just read.
    OrderList::read_listing(db(), "", STATUS_FILTER_ALL, map.back().label, listing);
    ASSERT_EQ(listing.employee_map.size(), map.size());
    for (size_t i = 0; i < map.size(); ++i) {
        EXPECT_EQ(listing.employee_map[i].label, map[i].label);
        EXPECT_EQ(listing.employee_map[i].kind, map[i].kind);
        EXPECT_EQ(listing.employee_map[i].user_id, map[i].user_id);
    }
    EXPECT_EQ(listing.employee.label, map.back().label);
    // Kept in a variable because the next call fills the same listing again. That call also shows
    // that old rows are replaced: 151 would not come out if new ones were added to them.
    const int assigned_rows = listing.rows.size();
    OrderList::read_listing(db(), "", STATUS_FILTER_ALL, "Уволенный (ID 99)", listing);
    EXPECT_EQ(listing.employee.kind, EmployeeFilter::Kind::All);
    EXPECT_EQ(listing.rows.size(), 151);  // all but the order without a customer
    EXPECT_LT(assigned_rows, listing.rows.size());
}

// Adds a user, a scripted hand-over question and shortcuts for looking at the result. Everything
// runs through the real change_status on the inherited database and clock.
class StatusChangeTest : public OrderListTest {
protected:
    // Reads the order's current row, before or after a change. The result is dereferenced without
    // a check, so the order must exist.
    Row before(qint64 id) { return *OrderList::read_order(db(), id); }
    qint64 history_count() { return db().scalar("SELECT COUNT(*) FROM status_history").toLongLong(); }
    qint64 user() {
        if (!user_) user_ = make_user(db(), "manager", "changer").integer(u"id");
        return user_;
    }
    // Runs a quick status change and answers the hand-over question with method, or declines it
    // when confirm is false. The call counter starts at 0 for each change, so a test sees whether
    // this very change asked. shown is not reset and keeps the info of the last question.
    OrderList::StatusChange change(qint64 id, const QString& status, bool confirm = true,
                                   const QString& method = QStringLiteral("Карта")) {
        confirm_calls = 0;
        return OrderList::change_status(db(), tdb.clock, user(), id, status, COMMENT_QUICK_STATUS,
                                        [&](const HandoverInfo& info) -> std::optional<QString> {
                                            ++confirm_calls;
                                            shown = info;
                                            if (!confirm) return std::nullopt;
                                            return method;
                                        });
    }
    int confirm_calls = 0;
    HandoverInfo shown;
    qint64 user_ = 0;
};

// Both calls return before the first write: there is no history row, and updated_at still has the
// value order() stored.
TEST_F(StatusChangeTest, SameOrEmptyStatusWritesNothing) {
    const qint64 id = order({QStringLiteral("ZT-0001"), 0, QStringLiteral("Готов")});
    EXPECT_EQ(change(id, QStringLiteral("Готов")), OrderList::StatusChange::Unchanged);
    EXPECT_EQ(change(id, QString()), OrderList::StatusChange::Unchanged);
    EXPECT_EQ(history_count(), 0);
    EXPECT_EQ(before(id).text(u"updated_at"), "2026-03-14 09:30:05");
}

TEST_F(StatusChangeTest, ReadyStampsCompletionAndWritesOneHistoryRow) {
    const qint64 id = order({QStringLiteral("ZT-0001"), 0, QStringLiteral("В ремонте")});
    // An old stamp is planted so that the test can tell overwriting from filling an empty field.
    db().exec("UPDATE repairs SET completed_at = '2026-01-01 00:00:00' WHERE id = ?", {id});
    EXPECT_EQ(change(id, QStringLiteral("Готов")), OrderList::StatusChange::Changed);
    EXPECT_EQ(confirm_calls, 0);
    const Row after = before(id);
    EXPECT_EQ(after.text(u"status"), "Готов");
    EXPECT_EQ(after.text(u"completed_at"), "2026-12-20 10:30:00");  // overwrites the earlier stamp
    EXPECT_EQ(after.text(u"issued_at"), "");
    EXPECT_EQ(after.text(u"updated_at"), "2026-12-20 10:30:00");
    // The history row holds both statuses, who made the change, when, and the comment passed by
    // the caller.
    const auto h = db().all("SELECT * FROM status_history");
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].integer(u"repair_id"), id);
    EXPECT_EQ(h[0].text(u"old_status"), "В ремонте");
    EXPECT_EQ(h[0].text(u"new_status"), "Готов");
    EXPECT_EQ(h[0].integer(u"changed_by"), user());
    EXPECT_EQ(h[0].text(u"changed_at"), "2026-12-20 10:30:00");
    EXPECT_EQ(h[0].text(u"comment"), "Быстрая смена статуса из списка");
    // The change history is written with it.
    const auto audit = db().all("SELECT * FROM audit_log WHERE entity = 'repair' AND entity_id = ?", {id});
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text(u"action"), "Изменение заказа");
    EXPECT_EQ(audit[0].text(u"details"), "Статус: В ремонте → Готов");
    EXPECT_EQ(audit[0].integer(u"user_id"), user());

    // Leaving a status clears nothing.
    tdb.clock.advance(60);
    // The clock has moved on by a minute, so a stamp written again would read 10:31:00. The old
    // value shows that leaving "Готов" leaves it alone.
    EXPECT_EQ(change(id, QStringLiteral("Диагностика")), OrderList::StatusChange::Changed);
    EXPECT_EQ(before(id).text(u"completed_at"), "2026-12-20 10:30:00");
    EXPECT_EQ(history_count(), 2);
}

TEST_F(StatusChangeTest, HandOverAsksFirstAndADeclineWritesNothing) {
    const qint64 id = order({QStringLiteral("ZT-0001"), 0, QStringLiteral("Готов")});
    // The order costs nothing, yet the question is asked: it belongs to the hand-over and not to
    // the debt.
    EXPECT_EQ(change(id, QStringLiteral("Выдан"), false), OrderList::StatusChange::Declined);
    EXPECT_EQ(confirm_calls, 1);
    EXPECT_EQ(before(id).text(u"status"), "Готов");
    EXPECT_EQ(history_count(), 0);

    EXPECT_EQ(change(id, QStringLiteral("Выдан"), true), OrderList::StatusChange::Changed);
    EXPECT_EQ(confirm_calls, 1);
    const Row after = before(id);
    EXPECT_EQ(after.text(u"status"), "Выдан");
    EXPECT_EQ(after.text(u"issued_at"), "2026-12-20 10:30:00");
    // Handing over stamps issued_at only. completed_at stays empty because the order was inserted
    // as "Готов" and never passed through change_status to get there.
    EXPECT_EQ(after.text(u"completed_at"), "");
}

TEST_F(StatusChangeTest, AnOrderDeletedMeanwhileEndsWithoutWriting) {
    const qint64 id = order({QStringLiteral("ZT-0001")});
    db().exec("DELETE FROM repairs WHERE id = ?", {id});
    // No question is needed for "Готов", so an empty callback will do. The missing order is
    // reported as Gone and not as an exception.
    EXPECT_EQ(OrderList::change_status(db(), tdb.clock, 1, id, QStringLiteral("Готов"), COMMENT_QUICK_STATUS, {}),
              OrderList::StatusChange::Gone);
    EXPECT_EQ(history_count(), 0);

    // Deleted while the hand-over question was open: nothing is booked.
    const qint64 other = order({QStringLiteral("ZT-0002"), 0, QStringLiteral("Готов")});
    // The callback deletes the order between the first look at it and the write. The answer
    // "Карта" still arrives, so the order has to be looked up again before any payment is booked.
    const auto r = OrderList::change_status(db(), tdb.clock, 1, other, QStringLiteral("Выдан"), COMMENT_QUICK_STATUS,
                                            [&](const HandoverInfo&) -> std::optional<QString> {
                                                db().exec("DELETE FROM repairs WHERE id = ?", {other});
                                                return QStringLiteral("Карта");
                                            });
    EXPECT_EQ(r, OrderList::StatusChange::Gone);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM cash").toLongLong(), 0);
}

TEST_F(StatusChangeTest, AFailureRollsBackTheWholeChange) {
    const qint64 id = order({QStringLiteral("ZT-0001"), 0, QStringLiteral("Новый")});
    // RAISE(ABORT) undoes just the failing insert and leaves the transaction open. That the
    // order's status and completion stamp are back to their old values is therefore the work of
    // the rollback around the whole change.
    db().exec_script(
        "CREATE TRIGGER refuse_history BEFORE INSERT ON status_history "
        "BEGIN SELECT RAISE(ABORT, 'history refused'); END;");
    EXPECT_THROW(change(id, QStringLiteral("Готов")), DbError);
    const Row after = before(id);
    EXPECT_EQ(after.text(u"status"), "Новый");
    EXPECT_EQ(after.text(u"completed_at"), "");
    // Depth 0 shows that no transaction was left open; otherwise later writes would end up inside
    // it.
    EXPECT_EQ(db().transaction_depth(), 0);
}

TEST_F(StatusChangeTest, HandOverBooksTheStoredDebtWithTheStatusInOneTransaction) {
    const qint64 id = order({QStringLiteral("ZT-0001"), 0, QStringLiteral("Готов")});
    // 1500 less the 400 already paid leaves a debt of 1100, the amount expected in the question
    // and in the cash row.
    db().exec("UPDATE repairs SET final_cost = 1500, paid_amount = 400, payment_status = 'Частично' WHERE id = ?",
              {id});
    // Moves the clock from 10:30:00 to 10:31:30, so the stamps below must come from the clock at
    // the time of the change.
    tdb.clock.advance(90);
    EXPECT_EQ(change(id, QStringLiteral("Выдан")), OrderList::StatusChange::Changed);
    EXPECT_EQ(shown.ticket_no, "ZT-0001");
    EXPECT_EQ(shown.debt, 1100);
    EXPECT_EQ(shown.preset_method, "Наличные");
    const Row cash = *db().one("SELECT * FROM cash");
    EXPECT_EQ(cash.text(u"entry_date"), "2026-12-20");
    EXPECT_EQ(cash.text(u"kind"), "Доход");
    EXPECT_EQ(cash.text(u"category"), "Оплата ремонта");
    EXPECT_EQ(cash.real(u"amount"), 1100);
    EXPECT_EQ(cash.integer(u"repair_id"), id);
    EXPECT_EQ(cash.text(u"comment"), "Оплата заказа ZT-0001");
    EXPECT_EQ(cash.integer(u"created_by"), user());
    EXPECT_EQ(cash.text(u"created_at"), "2026-12-20 10:31:30");
    EXPECT_EQ(cash.text(u"payment_method"), "Карта");
    const Row after = before(id);
    EXPECT_EQ(after.text(u"status"), "Выдан");
    EXPECT_EQ(after.real(u"paid_amount"), 1500);
    EXPECT_EQ(after.text(u"payment_status"), "Оплачено");
    EXPECT_EQ(after.text(u"payment_method"), "Карта");
    EXPECT_EQ(after.text(u"issued_at"), "2026-12-20 10:31:30");
    // One audit entry covers status, paid total and payment method. Two entries would mean that
    // the payment was saved apart from the status.
    EXPECT_EQ(db().one("SELECT details FROM audit_log")->text(u"details"),
              "Статус: Готов → Выдан\nВсего оплачено: 400.0 → 1500.0\nСпособ оплаты: Не выбран → Карта");

    // Handed over again after a step back: nothing owed, nothing of the payment written.
    EXPECT_EQ(change(id, QStringLiteral("Готов")), OrderList::StatusChange::Changed);
    // Answers with another method on purpose. As nothing is owed, "СБП" must not replace the
    // stored "Карта", and shown.debt going from 1100 to 0 proves that the question was asked anew.
    EXPECT_EQ(change(id, QStringLiteral("Выдан"), true, QStringLiteral("СБП")), OrderList::StatusChange::Changed);
    EXPECT_EQ(shown.debt, 0);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM cash").toLongLong(), 1);
    EXPECT_EQ(before(id).text(u"payment_method"), "Карта");
}

// A failure between the question and the end of the write (a full disk, a locked file) leaves
// neither the cash row nor the paid raise behind, so the next hand-over books the debt once.
TEST_F(StatusChangeTest, AFailedHandOverWritesNoneOfItsPayment) {
    const qint64 id = order({QStringLiteral("ZT-0001"), 0, QStringLiteral("Готов")});
    db().exec("UPDATE repairs SET final_cost = 1500 WHERE id = ?", {id});
    // Fails the write at two different points, once at the history row and once at the audit row,
    // and expects the same untouched order both times.
    for (const char* table : {"status_history", "audit_log"}) {
        db().exec_script(std::string("CREATE TEMP TRIGGER fail_write BEFORE INSERT ON ") + table +
                         " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
        EXPECT_THROW(change(id, QStringLiteral("Выдан")), DbError) << table;
        // The trigger is dropped before the next round, which creates one of the same name, and
        // before the final change, which has to succeed.
        db().exec_script("DROP TRIGGER fail_write");
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM cash").toLongLong(), 0) << table;
        const Row row = before(id);
        EXPECT_EQ(row.text(u"status"), "Готов");
        EXPECT_EQ(row.real(u"paid_amount"), 0);
        EXPECT_EQ(row.text(u"payment_method"), "Не выбран");
        EXPECT_EQ(db().transaction_depth(), 0);
    }
    EXPECT_EQ(change(id, QStringLiteral("Выдан")), OrderList::StatusChange::Changed);
    // The sum, not just one row, is compared: a payment left over from a failed round would raise
    // it above 1500.
    EXPECT_EQ(db().scalar("SELECT SUM(amount) FROM cash").toDouble(), 1500);
    EXPECT_EQ(before(id).real(u"paid_amount"), 1500);
}

// The "before" row is read in the transaction that writes: a change made while the question
// was open is neither undone nor paid for twice.
TEST_F(StatusChangeTest, AnOrderChangedWhileAskingIsNotOverwritten) {
    const qint64 id = order({QStringLiteral("ZT-0001"), 0, QStringLiteral("Готов")});
    db().exec("UPDATE repairs SET final_cost = 1500 WHERE id = ?", {id});
    const auto r = OrderList::change_status(db(), tdb.clock, user(), id, QStringLiteral("Выдан"), COMMENT_QUICK_STATUS,
                                            [&](const HandoverInfo&) -> std::optional<QString> {
                                                // Someone else settles the full 1500 while the
                                                // question is open. Booking the debt shown in the
                                                // question would take the money twice, so the change
                                                // stops with ChangedMeanwhile.
                                                db().exec("UPDATE repairs SET paid_amount = 1500 WHERE id = ?", {id});
                                                return QStringLiteral("Карта");
                                            });
    EXPECT_EQ(r, OrderList::StatusChange::ChangedMeanwhile);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM cash").toLongLong(), 0);
    EXPECT_EQ(before(id).text(u"status"), "Готов");

    // The old status of the history row is the one read where the change is written.
    db().exec("UPDATE repairs SET status = 'В ремонте' WHERE id = ?", {id});
    const auto same =
        OrderList::change_status(db(), tdb.clock, user(), id, QStringLiteral("Диагностика"), COMMENT_INLINE_STATUS, {});
    EXPECT_EQ(same, OrderList::StatusChange::Changed);
    // The one row belongs to the second change, so the one that was stopped left no history.
    EXPECT_EQ(history_count(), 1);
    EXPECT_EQ(db().one("SELECT old_status FROM status_history")->text(u"old_status"), "В ремонте");
}

}  // namespace
