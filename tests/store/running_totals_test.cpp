// The running totals behind the pay page, the sidebar balance, the dashboard's block per
// employee and its orders per day and status read the same as a count over every order, line and payout, after every
// kind of write.
#include <gtest/gtest.h>

#include <functional>

#include "app/dashboard_figures.h"
#include "maintenance/data_import.h"
#include "maintenance/maintenance_fixture.h"
#include "money/masters_pay.h"
#include "orders/order_fixture.h"
#include "orders/order_list.h"
#include "store/running_totals.h"
#include "store/sql_day.h"

namespace {

// The figures counted from every row, as the pages read them before the totals.
constexpr const char* RECOUNT_PAY =
    "SELECT u.id, u.full_name, u.master_percent, "
    "(SELECT COUNT(*) FROM repair_items ri JOIN repairs r ON r.id = ri.repair_id WHERE ri.item_type = 'service' "
    " AND ri.master_id = u.id AND " SQL_DAY_OF("r.received_at") " BETWEEN ?1 AND ?2) AS works, "
    "(SELECT TOTAL(ri.qty * ri.unit_price) FROM repair_items ri JOIN repairs r ON r.id = ri.repair_id "
    " WHERE ri.item_type = 'service' AND ri.master_id = u.id AND " SQL_DAY_OF("r.received_at") " BETWEEN ?1 AND ?2)"
    " AS works_total, "
    "(SELECT TOTAL(ri.master_pay) FROM repair_items ri JOIN repairs r ON r.id = ri.repair_id "
    " WHERE ri.item_type = 'service' AND ri.master_id = u.id AND " SQL_DAY_OF("r.received_at") " BETWEEN ?1 AND ?2)"
    " AS earned, "
    "(SELECT TOTAL(amount) FROM master_payouts WHERE master_id = u.id AND date(payout_date) BETWEEN ?1 AND ?2)"
    " AS paid "
    "FROM users u WHERE u.role = 'master' ORDER BY u.full_name, u.id";
constexpr const char* RECOUNT_WORKS =
    "SELECT r.received_at, r.ticket_no, ri.name, ri.qty, ri.qty * ri.unit_price AS total, ri.master_pay "
    "FROM repair_items ri JOIN repairs r ON r.id = ri.repair_id "
    "WHERE ri.item_type = 'service' AND ri.master_id = ? AND " SQL_DAY_OF("r.received_at") " BETWEEN ? AND ? "
    "ORDER BY r.received_at DESC, r.id DESC, ri.id DESC";
constexpr const char* RECOUNT_EMPLOYEES =
    "SELECT u.full_name, (SELECT COUNT(*) FROM repairs r WHERE r.assigned_master_id = u.id) AS jobs, "
    "(SELECT TOTAL(final_cost) FROM repairs r WHERE r.assigned_master_id = u.id AND r.status = 'Выдан') AS takings "
    "FROM users u WHERE u.role IN ('master', 'manager') ORDER BY takings DESC, u.id";
constexpr const char* RECOUNT_BALANCE =
    "SELECT (SELECT TOTAL(master_pay) FROM repair_items WHERE item_type = 'service' AND master_id = ?1), "
    "(SELECT TOTAL(amount) FROM master_payouts WHERE master_id = ?1)";

constexpr const char* RECOUNT_DAYS =
    "SELECT COALESCE(" SQL_DAY_OF("received_at") ", '') AS day, status, COUNT(*) AS n, TOTAL(final_cost) AS amount "
    "FROM repairs GROUP BY 1, 2 ORDER BY 1, 2";
constexpr const char* DAY_TOTALS = "SELECT day, status, orders AS n, amount FROM order_day_totals ORDER BY 1, 2";

QStringList day_rows(DB& db, const char* sql) {
    QStringList out;
    for (const Row& r : db.all(sql))
        out << r.text(u"day") + '|' + r.text(u"status") + '|' + QString::number(r.integer(u"n")) + '|' +
                   formats::money2(r.real(u"amount"));
    return out;
}

const PayPeriod PERIODS[] = {{"0001-01-01", "9999-12-31"}, {"2026-12-01", "2026-12-19"}, {"2026-12-20", "2026-12-20"}};

struct Totals : MaintenanceTest {
    UserRecord admin = admin_user(tdb.db());
    qint64 ivanov = make_user(tdb.db(), "master", "ivanov", "Иванов").integer(u"id");
    qint64 petrov = make_user(tdb.db(), "master", "petrov", "Петров").integer(u"id");
    qint64 manager = make_user(tdb.db(), "manager", "sidorova", "Сидорова").integer(u"id");
    int tickets = 0;

    DB& db() { return tdb.db(); }

    EditorLine work(qint64 master, double qty, double price, double pay) {
        EditorLine l = service_line(qty, price);
        l.master_id = master;
        l.master_pay = pay;
        return l;
    }
    // An order saved by the editor, with its lines.
    qint64 save(const QString& received, std::optional<qint64> master, const QString& status, double gross,
                std::vector<EditorLine> lines) {
        OrderForm f = intake_form(QStringLiteral("ZT-%1").arg(++tickets, 4, 10, QLatin1Char('0')));
        // The form takes a date; an intake time or a text that is no date (as older versions and
        // imports store) is put in after the save.
        f.received_at = received == QStringLiteral("не дата") ? QString() : received.left(10);
        f.master_id = master;
        f.status = status;
        f.gross = QString::number(gross);
        f.paid_amount = QString::number(gross);
        f.lines = std::move(lines);
        HandoverAnswer yes;
        const SaveResult r = OrderSaver(db(), tdb.clock, admin).save(f, yes.ask());
        EXPECT_TRUE(r.ok()) << r.message.toStdString();
        if (received.size() > 10 || f.received_at.isEmpty())
            db().exec("UPDATE repairs SET received_at = ? WHERE id = ?", {received, r.repair_id});
        return r.repair_id;
    }
    void seed() {
        save("2026-12-05", ivanov, "Выдан", 3000, {work(ivanov, 1, 2000, 600), work(petrov, 2, 0.35, 0.07)});
        save("2026-12-20 09:15:00", petrov, "В работе", 1500, {work(petrov, 1, 1500, 450)});
        save("2026-11-30", manager, "Выдан", 999.99, {work(ivanov, 3, 333.33, 300)});
        save("не дата", ivanov, "Новый", 10, {work(ivanov, 1, 10, 1)});
        MastersPay::add_payout(db(), tdb.clock, admin.integer(u"id"), ivanov, 250);
    }

    // Every figure the pages show, as text, from the totals and from a recount of every row.
    QStringList shown() {
        QStringList out;
        for (const PayPeriod& p : PERIODS) {
            for (const MasterPayRow& m : MastersPay::summary(db(), p).masters) {
                out << m.cells().join('|');
                for (const MasterWork& w : MastersPay::details(db(), m.master_id, p)) out << w.cells().join('|');
            }
        }
        for (const EmployeeTakings& e : DashboardFigures::compute(db(), tdb.clock, "Всё время").employees)
            out << e.full_name + ':' + QString::number(e.jobs) + ':' + formats::money2(e.takings);
        for (qint64 m : {ivanov, petrov, manager}) out << formats::money2(MastersPay::balance(db(), m));
        out << day_rows(db(), DAY_TOTALS);
        return out;
    }
    QStringList recounted() {
        QStringList out;
        for (const PayPeriod& p : PERIODS) {
            for (const Row& r : db().all(RECOUNT_PAY, {p.start, p.end})) {
                MasterPayRow m{r.integer(u"id"),
                               r.text(u"full_name"),
                               r.real(u"master_percent"),
                               r.integer(u"works"),
                               r.real(u"works_total"),
                               formats::round2(r.real(u"earned")),
                               formats::round2(r.real(u"paid"))};
                m.balance = formats::round2(m.earned - m.paid);
                out << m.cells().join('|');
                for (const Row& w : db().all(RECOUNT_WORKS, {m.master_id, p.start, p.end}))
                    out << MasterWork{w.text(u"received_at").left(10),
                                      w.text(u"ticket_no"),
                                      w.text(u"name"),
                                      w.real(u"qty"),
                                      w.real(u"total"),
                                      w.real(u"master_pay")}
                               .cells()
                               .join('|');
            }
        }
        for (const Row& r : db().all(RECOUNT_EMPLOYEES))
            out << r.text(u"full_name") + ':' + QString::number(r.integer(u"jobs")) + ':' +
                       formats::money2(r.real(u"takings"));
        for (qint64 m : {ivanov, petrov, manager}) {
            const Row r = *db().one(RECOUNT_BALANCE, {m});
            out << formats::money2(
                formats::round2(formats::round2(r.at(0).toDouble()) - formats::round2(r.at(1).toDouble())));
        }
        out << day_rows(db(), RECOUNT_DAYS);
        return out;
    }
    QString totals_rows() {
        QString out;
        for (const char* t : {"pay_totals", "assignment_totals", "order_day_totals"})
            for (const Row& r : db().all(std::string("SELECT * FROM ") + t + " ORDER BY 1, 2")) {
                for (int i = 0; i < r.size(); ++i) out += r.at(i).toString() + '|';
                out += '\n';
            }
        return out;
    }
};

struct Write {
    const char* what;
    std::function<void(Totals&)> run;
};

// A copy of the file as an older version left it: no totals, and rows they never saw.
void make_older_copy(Totals& t, const QString& copy) {
    t.db().backup_to(copy);
    run_sql(copy,
            "DROP TABLE pay_totals; DROP TABLE assignment_totals; DROP TABLE order_day_totals;"
            "DROP TABLE running_totals_state;"
            "UPDATE repairs SET status = 'Выдан', final_cost = 777 WHERE ticket_no = 'ZT-0002';"
            "INSERT INTO repair_items(repair_id, item_type, name, qty, unit_price, created_at, master_id, master_pay)"
            " SELECT id, 'service', 'Пайка', 1, 100, 'x', assigned_master_id, 30 FROM repairs;");
}

const Write WRITES[] = {
    {"the seed alone", [](Totals&) {}},
    {"edits of an order and its lines: technician, intake day, status, cost, a line moved and one removed",
     [](Totals& t) {
         const qint64 id = t.db().scalar("SELECT id FROM repairs WHERE ticket_no = 'ZT-0001'").toLongLong();
         t.db().exec(
             "UPDATE repairs SET assigned_master_id = ?, received_at = '2026-12-20', status = 'Готов', "
             "final_cost = 2500 WHERE id = ?",
             {t.petrov, id});
         t.db().exec(
             "UPDATE repair_items SET master_id = ?, qty = 2, master_pay = 700 WHERE repair_id = ? "
             "AND master_id = ?",
             {t.petrov, id, t.ivanov});
         t.db().exec("DELETE FROM repair_items WHERE repair_id = ? AND qty = 2 AND unit_price = 0.35", {id});
     }},
    {"the cost alone, an intake time within its day, and an intake text that is no date",
     [](Totals& t) {
         t.db().exec("UPDATE repairs SET final_cost = 1234.5 WHERE ticket_no = 'ZT-0003'");
         t.db().exec("UPDATE repairs SET received_at = '2026-12-05 18:00:00' WHERE ticket_no = 'ZT-0001'");
         t.db().exec("UPDATE repairs SET received_at = 'вчера' WHERE ticket_no = 'ZT-0002'");
     }},
    {"a save of a new order with lines",
     [](Totals& t) {
         t.save("2026-12-19", t.petrov, "Выдан", 4200.5,
                {t.work(t.petrov, 1, 4200.5, 1260.15), t.work(t.ivanov, 1, 5, 1)});
     }},
    {"the list's status change and its hand-over",
     [](Totals& t) {
         const qint64 id = t.db().scalar("SELECT id FROM repairs WHERE ticket_no = 'ZT-0002'").toLongLong();
         HandoverAnswer yes;
         OrderList::change_status(t.db(), t.tdb.clock, 1, id, "Готов", COMMENT_QUICK_STATUS, yes.ask());
         OrderList::change_status(t.db(), t.tdb.clock, 1, id, "Выдан", COMMENT_QUICK_STATUS, yes.ask());
     }},
    {"an import",
     [](Totals& t) {
         data_import::import_orders(
             t.db(),
             {{"A-1", "2026-12-20", "Орлов", "+7 1", "Ноутбук", "", "", "Шум", "Выдан", 500},
              {"ZT-0001", "2026-12-20", "Орлов", "+7 1", "Ноутбук", "", "", "Шум", "Выдан", 500}},
             1, "2026-12-20 10:30:00");
         t.db().exec("UPDATE repairs SET assigned_master_id = ? WHERE ticket_no = 'A-1'", {t.manager});
     }},
    {"a payout", [](Totals& t) { MastersPay::add_payout(t.db(), t.tdb.clock, 1, t.petrov, 1000.01); }},
    {"an order deleted with its lines",
     [](Totals& t) {
         t.db().exec("DELETE FROM cash");
         t.db().exec("DELETE FROM repairs WHERE ticket_no = 'ZT-0001'");
     }},
    {"the restore of an older copy",
     [](Totals& t) {
         const QString copy = QDir(t.tdb.dir()).filePath("older.db");
         make_older_copy(t, copy);
         t.backups.replace_live(t.backups.stage_restore(copy));
     }},
    {"the opening of a file an older version wrote",
     [](Totals& t) {
         t.tdb.reopen();
         run_sql(t.tdb.path(),
                 "DROP TABLE pay_totals; DROP TABLE assignment_totals; DROP TABLE order_day_totals;"
                 "DROP TABLE running_totals_state;");
         t.tdb.reopen();
     }},
    {"the opening of a file another program added rows to",
     [](Totals& t) {
         run_sql(t.tdb.path(),
                 "INSERT INTO master_payouts(master_id, amount, payout_date, comment, created_by, created_at) "
                 "VALUES(2, 40, '2026-12-20', '', 1, 'x');"
                 "INSERT INTO repair_items(repair_id, item_type, name, qty, unit_price, created_at, master_id, "
                 "master_pay) SELECT id, 'service', 'Пайка', 1, 100, 'x', 3, 30 FROM repairs;");
         t.tdb.reopen();
     }},
};

TEST(RunningTotals, EqualARecountAfterEveryKindOfWrite) {
    for (const Write& w : WRITES) {
        SCOPED_TRACE(w.what);
        Totals t;
        t.seed();
        w.run(t);
        const QStringList shown = t.shown();
        EXPECT_EQ(shown, t.recounted());
        EXPECT_GT(shown.size(), 12);
    }
}

TEST(RunningTotals, AFailedTransactionLeavesThemAsTheyWere) {
    Totals t;
    t.seed();
    const QString before = t.totals_rows();
    EXPECT_THROW(
        {
            Transaction tx(t.db());
            MastersPay::add_payout(t.db(), t.tdb.clock, 1, t.petrov, 50);
            t.db().exec("UPDATE repairs SET status = 'Выдан', assigned_master_id = ?", {t.manager});
            t.db().exec("DELETE FROM repair_items");
            t.db().exec("INSERT INTO repairs(ticket_no) VALUES('ZT-0001')");
        },
        DbError);
    EXPECT_EQ(t.totals_rows(), before);
    EXPECT_EQ(t.shown(), t.recounted());
}

}  // namespace
