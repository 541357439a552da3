/*
 * Keeps sums per technician and day, per assigned user, and per intake day and status in SQLite
 * tables, so that they need not be counted from the source rows each time. The macros build SQL
 * pieces from which the temporary triggers are put together; the triggers carry each change over
 * as a signed row. ensure() must run on a connection before it writes: it checks the tables, has
 * rebuild() recount them if they are out of step, and then creates the triggers. Triggers and
 * recount must follow the same rules, or the figures would depend on which of them ran last.
 */
#include "store/running_totals.h"

#include "store/db.h"
#include "store/sql_day.h"

namespace {

// The intake day of an order as the pay page groups it; '' when date() cannot read it.
#define INTAKE_DAY(col) "COALESCE(" SQL_DAY_OF(col) ", '')"
// The day is NOT NULL and part of the primary key, so a payout whose date cannot be read is
// gathered under '' and not refused. The argument is SQL text, pasted in between string literals.
#define PAYOUT_DAY(col) "COALESCE(date(" col "), '')"

// Adds a signed row to a technician's day. A bucket that empties is set to exact zeros, so no
// rounding rest of the additions outlives its rows.
#define PAY_ADD                                                                                               \
    " ON CONFLICT(master_id, day) DO UPDATE SET works = works + excluded.works, "                             \
    "works_total = CASE WHEN works + excluded.works = 0 THEN 0 ELSE works_total + excluded.works_total END, " \
    "earned = CASE WHEN works + excluded.works = 0 THEN 0 ELSE earned + excluded.earned END, "                \
    "payouts = payouts + excluded.payouts, "                                                                  \
    "paid = CASE WHEN payouts + excluded.payouts = 0 THEN 0 ELSE paid + excluded.paid END;"
// Runs after the addition and removes a bucket that counts nothing any more. Both counts must be
// zero, because works and payouts share the row: a day with one job and one payout keeps its row
// when the payout is deleted.
#define PAY_PRUNE(master, day) \
    "DELETE FROM pay_totals WHERE master_id = " master " AND day = " day " AND works = 0 AND payouts = 0;"

// One line of an order that exists, added (sign "") or taken away (sign "-"). A line whose
// order is gone (the lines of a deleted order) is left to the order's own trigger.
#define LINE_ROW(row, sign)                                                                         \
    "INSERT INTO pay_totals(master_id, day, works, works_total, earned, payouts, paid) "            \
    "SELECT " row ".master_id, " INTAKE_DAY(                                                        \
        "r.received_at") ", " sign "1, " sign "(" row ".qty * " row ".unit_price), " sign row       \
                         ".master_pay, 0, 0 FROM repairs r WHERE r.id = " row ".repair_id AND " row \
                         ".item_type = 'service' AND " row ".master_id IS NOT NULL" PAY_ADD         \
                         "DELETE FROM pay_totals WHERE master_id = " row                            \
                         ".master_id AND works = 0 AND payouts = 0 "                                \
                         "AND day = (SELECT " INTAKE_DAY("received_at") " FROM repairs WHERE id = " row ".repair_id);"

// Every counted line of one order, per technician, added or taken away at the given day.
#define ORDER_LINES(order, day, sign)                                                    \
    "INSERT INTO pay_totals(master_id, day, works, works_total, earned, payouts, paid) " \
    "SELECT master_id, " day ", " sign "COUNT(*), " sign "SUM(qty * unit_price), " sign  \
    "SUM(master_pay), 0, 0 "                                                             \
    "FROM repair_items WHERE repair_id = " order                                         \
    ".id AND item_type = 'service' AND master_id IS NOT NULL "                           \
    "GROUP BY master_id" PAY_ADD "DELETE FROM pay_totals WHERE day = " day               \
    " AND works = 0 AND payouts = 0 AND master_id IN "                                   \
    "(SELECT master_id FROM repair_items WHERE repair_id = " order ".id);"

// Adds or takes away one payout and leaves the work columns as they are by adding zeros. With sign
// "-" a payout of 500 adds -1 to payouts and -500 to paid; if it was the only one, paid becomes
// exactly 0 and the row goes unless it still counts works.
#define PAYOUT_ROW(row, sign)                                                                                        \
    "INSERT INTO pay_totals(master_id, day, works, works_total, earned, payouts, paid) "                             \
    "VALUES(" row ".master_id, " PAYOUT_DAY(row ".payout_date") ", 0, 0, 0, " sign "1, " sign row ".amount)" PAY_ADD \
    PAY_PRUNE(row ".master_id", PAYOUT_DAY(row ".payout_date"))

// Jobs count in any status, takings only in 'Выдан'. When a user's only order, costing 1500, moves
// to that status, the OLD row brings jobs to 0 and the line is deleted; the NEW row then inserts 1
// job and 1500. In the upsert, jobs on the right-hand side is still the count before the update,
// so the test for zero sees the new count. An order without an assigned user adds nothing.
#define ASSIGNED_ROW(row, sign)                                                                                 \
    "INSERT INTO assignment_totals(user_id, jobs, takings) SELECT " row ".assigned_master_id, " sign "1, " sign \
    "(CASE WHEN " row ".status = 'Выдан' THEN " row                                                             \
    ".final_cost ELSE 0 END) "                                                                                  \
    "WHERE " row                                                                                                \
    ".assigned_master_id IS NOT NULL "                                                                          \
    "ON CONFLICT(user_id) DO UPDATE SET jobs = jobs + excluded.jobs, "                                          \
    "takings = CASE WHEN jobs + excluded.jobs = 0 THEN 0 ELSE takings + excluded.takings END;"                  \
    "DELETE FROM assignment_totals WHERE user_id = " row ".assigned_master_id AND jobs = 0;"

// An order added (sign "") or taken away (sign "-") at its intake day and status.
#define DAY_ROW(row, sign) \
    "INSERT INTO order_day_totals(day, status, orders, amount) VALUES(" INTAKE_DAY(row ".received_at") ", " \
    "COALESCE(" row ".status, ''), " sign "1, " sign "COALESCE(" row ".final_cost, 0)) "                    \
    "ON CONFLICT(day, status) DO UPDATE SET orders = orders + excluded.orders, "                              \
    "amount = CASE WHEN orders + excluded.orders = 0 THEN 0 ELSE amount + excluded.amount END;"               \
    "DELETE FROM order_day_totals WHERE day = " INTAKE_DAY(row ".received_at") " AND status = COALESCE(" row \
    ".status, '') AND orders = 0;"

// The WHEN conditions compare days and not raw timestamps, so a new intake time within the same
// day does not by itself move an order between buckets.
#define OLD_DAY INTAKE_DAY("OLD.received_at")
#define NEW_DAY INTAKE_DAY("NEW.received_at")

// The highest id the totals have seen of a table; sqlite_sequence holds the one ever issued.
#define SEEN(column, row) "UPDATE running_totals_state SET " column " = MAX(" column ", " row ".id);"

// Stored in the state row at a recount and compared by IN_STEP_SQL. Changing it forces a recount
// on the next ensure(), which is needed when the way of counting changes but the table definitions
// do not.
constexpr int FORMAT = 2;

// Tables of the file, exactly as SQLite keeps them in sqlite_master.
struct Table {
    const char* name;
    const char* sql;
};

// table_in_place() compares these texts character by character, so any edit, even of a blank,
// drops the table and recounts. They carry no IF NOT EXISTS and no closing semicolon: SQLite
// stores neither, so the texts would never match and every opening would recount.
constexpr Table TABLES[] = {
    {"pay_totals",
     "CREATE TABLE pay_totals(master_id INTEGER NOT NULL, day TEXT NOT NULL, works INTEGER NOT NULL, "
     "works_total REAL NOT NULL, earned REAL NOT NULL, payouts INTEGER NOT NULL, paid REAL NOT NULL, "
     "PRIMARY KEY(master_id, day)) WITHOUT ROWID"},
    {"assignment_totals",
     "CREATE TABLE assignment_totals(user_id INTEGER PRIMARY KEY, jobs INTEGER NOT NULL, takings REAL NOT NULL)"},
    {"order_day_totals",
     "CREATE TABLE order_day_totals(day TEXT NOT NULL, status TEXT NOT NULL, orders INTEGER NOT NULL, "
     "amount REAL NOT NULL, PRIMARY KEY(day, status)) WITHOUT ROWID"},
    {"running_totals_state",
     "CREATE TABLE running_totals_state(id INTEGER PRIMARY KEY CHECK(id = 1), format INTEGER NOT NULL, "
     "orders_seen INTEGER NOT NULL, lines_seen INTEGER NOT NULL, payouts_seen INTEGER NOT NULL)"},
};

// Triggers of the connection (TEMP: the file holds none, so a copy of it restores anywhere),
// made afresh at every opening.
struct Trigger {
    // Must be the name used inside `sql`, since ensure() drops by the one and creates by the
    // other. If they differed, a second ensure() on the same connection would find the trigger
    // still there and fail to create it.
    const char* name;
    const char* sql;
};

// An update is a removal of the OLD row followed by an addition of the NEW one: a service line of
// 2 at 300 changed to 3 at 300 takes away 600 and adds 900. The UPDATE OF lists name the columns
// that affect a sum, so a column newly used in one must be added there. Each source table has one
// insert trigger that also raises its highest seen id, without which the next ensure() would
// recount; for repairs it is assignment_totals_insert.
constexpr Trigger TRIGGERS[] = {
    {"pay_totals_line_insert",
     "CREATE TEMP TRIGGER pay_totals_line_insert AFTER INSERT ON main.repair_items BEGIN " LINE_ROW("NEW", "")
         SEEN("lines_seen", "NEW") " END"},
    {"pay_totals_line_delete",
     "CREATE TEMP TRIGGER pay_totals_line_delete AFTER DELETE ON main.repair_items BEGIN " LINE_ROW("OLD", "-") " END"},
    {"pay_totals_line_update",
     "CREATE TEMP TRIGGER pay_totals_line_update AFTER UPDATE OF repair_id, item_type, qty, unit_price, master_id, "
     "master_pay ON main.repair_items BEGIN " LINE_ROW("OLD", "-") " " LINE_ROW("NEW", "") " END"},
    // Before the order goes: its lines are still there, and their cascade finds no order.
    {"pay_totals_order_delete",
     "CREATE TEMP TRIGGER pay_totals_order_delete BEFORE DELETE ON main.repairs BEGIN " ORDER_LINES("OLD", OLD_DAY,
                                                                                                    "-") " END"},
    {"pay_totals_order_day",
     "CREATE TEMP TRIGGER pay_totals_order_day AFTER UPDATE OF received_at ON main.repairs "
     "WHEN " OLD_DAY " IS NOT " NEW_DAY
     " BEGIN " ORDER_LINES("OLD", OLD_DAY, "-") " " ORDER_LINES("NEW", NEW_DAY, "") " END"},
    {"pay_totals_payout_insert",
     "CREATE TEMP TRIGGER pay_totals_payout_insert AFTER INSERT ON main.master_payouts BEGIN " PAYOUT_ROW("NEW", "")
         SEEN("payouts_seen", "NEW") " END"},
    {"pay_totals_payout_delete",
     "CREATE TEMP TRIGGER pay_totals_payout_delete AFTER DELETE ON main.master_payouts BEGIN " PAYOUT_ROW("OLD",
                                                                                                          "-") " END"},
    {"pay_totals_payout_update",
     "CREATE TEMP TRIGGER pay_totals_payout_update AFTER UPDATE OF master_id, amount, payout_date ON "
     "main.master_payouts "
     "BEGIN " PAYOUT_ROW("OLD", "-") " " PAYOUT_ROW("NEW", "") " END"},
    {"assignment_totals_insert",
     "CREATE TEMP TRIGGER assignment_totals_insert AFTER INSERT ON main.repairs BEGIN " ASSIGNED_ROW("NEW", "")
         SEEN("orders_seen", "NEW") " END"},
    {"assignment_totals_delete",
     "CREATE TEMP TRIGGER assignment_totals_delete AFTER DELETE ON main.repairs BEGIN " ASSIGNED_ROW("OLD",
                                                                                                     "-") " END"},
    {"assignment_totals_update",
     "CREATE TEMP TRIGGER assignment_totals_update AFTER UPDATE OF assigned_master_id, status, final_cost ON "
     "main.repairs "
     "WHEN OLD.assigned_master_id IS NOT NEW.assigned_master_id OR OLD.status IS NOT NEW.status "
     "OR OLD.final_cost IS NOT NEW.final_cost BEGIN " ASSIGNED_ROW("OLD", "-") " " ASSIGNED_ROW("NEW", "") " END"},
    {"order_day_totals_insert",
     "CREATE TEMP TRIGGER order_day_totals_insert AFTER INSERT ON main.repairs BEGIN " DAY_ROW("NEW", "") " END"},
    {"order_day_totals_delete",
     "CREATE TEMP TRIGGER order_day_totals_delete AFTER DELETE ON main.repairs BEGIN " DAY_ROW("OLD", "-") " END"},
    {"order_day_totals_update",
     "CREATE TEMP TRIGGER order_day_totals_update AFTER UPDATE OF received_at, status, final_cost ON main.repairs "
     "WHEN " OLD_DAY " IS NOT " NEW_DAY " OR OLD.status IS NOT NEW.status OR OLD.final_cost IS NOT NEW.final_cost "
     "BEGIN " DAY_ROW("OLD", "-") " " DAY_ROW("NEW", "") " END"},
};

// The highest id a table ever issued (AUTOINCREMENT), whoever wrote it.
#define ISSUED(table) "COALESCE((SELECT seq FROM sqlite_sequence WHERE name = '" table "'), 0)"

// Whether the totals saw every row any program added since they were counted.
constexpr const char* IN_STEP_SQL =
    "SELECT format = ? AND orders_seen = " ISSUED("repairs") " AND lines_seen = " ISSUED(
        "repair_items") " AND payouts_seen = " ISSUED("master_payouts") " FROM running_totals_state WHERE id = 1";

// The order matters: the lines fill pay_totals with zero payouts, and the payouts then join the
// same buckets through the conflict clause, which can set the values outright because nothing was
// there before. "WHERE true" in that step keeps SQLite from reading ON CONFLICT as the ON of a
// join. TOTAL gives 0 where all costs are NULL; SUM would give NULL, which the NOT NULL columns
// refuse.
constexpr const char* REBUILD_STEPS[] = {
    "DELETE FROM pay_totals",
    "INSERT INTO pay_totals(master_id, day, works, works_total, earned, payouts, paid) "
    "SELECT ri.master_id, " INTAKE_DAY("r.received_at") " AS d, COUNT(*), SUM(ri.qty * ri.unit_price), "
    "SUM(ri.master_pay), 0, 0 FROM repair_items ri JOIN repairs r ON r.id = ri.repair_id "
    "WHERE ri.item_type = 'service' AND ri.master_id IS NOT NULL GROUP BY ri.master_id, d",
    "INSERT INTO pay_totals(master_id, day, works, works_total, earned, payouts, paid) "
    "SELECT master_id, " PAYOUT_DAY("payout_date") " AS d, 0, 0, 0, COUNT(*), SUM(amount) FROM master_payouts "
    "WHERE true GROUP BY master_id, d "
    "ON CONFLICT(master_id, day) DO UPDATE SET payouts = excluded.payouts, paid = excluded.paid",
    "DELETE FROM assignment_totals",
    "INSERT INTO assignment_totals(user_id, jobs, takings) "
    "SELECT assigned_master_id, COUNT(*), TOTAL(CASE WHEN status = 'Выдан' THEN final_cost ELSE 0 END) "
    "FROM repairs WHERE assigned_master_id IS NOT NULL GROUP BY assigned_master_id",
    "DELETE FROM order_day_totals",
    "INSERT INTO order_day_totals(day, status, orders, amount) "
    "SELECT " INTAKE_DAY("received_at") " AS d, COALESCE(status, '') AS s, COUNT(*), TOTAL(final_cost) "
    "FROM repairs WHERE true GROUP BY d, s",
    "DELETE FROM running_totals_state",
};
// Kept apart from the steps because it takes FORMAT as a bound value. It marks all ids issued so
// far as seen, so it belongs in the same transaction as the counting.
constexpr const char* REBUILD_STATE_SQL =
    "INSERT INTO running_totals_state(id, format, orders_seen, lines_seen, payouts_seen) "
    "SELECT 1, ?, " ISSUED("repairs") ", " ISSUED("repair_items") ", " ISSUED("master_payouts");

#undef INTAKE_DAY
#undef OLD_DAY
#undef NEW_DAY
#undef PAYOUT_DAY
#undef PAY_ADD
#undef PAY_PRUNE
#undef LINE_ROW
#undef ORDER_LINES
#undef PAYOUT_ROW
#undef ASSIGNED_ROW
#undef DAY_ROW
#undef SEEN
#undef ISSUED

// False for a missing table as well as for one with another definition; ensure() treats both alike
// and makes the table anew.
bool table_in_place(DB& db, const Table& t) {
    const auto r =
        db.one("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {QString::fromLatin1(t.name)});
    return r && r->at(0).toString() == QString::fromUtf8(t.sql);
}

// The columns that the triggers and the recount read. A file too old or too bare to hold them
// all keeps empty totals and no triggers, which would fail every write to its tables.
constexpr const char* COLUMNS_READ_SQL =
    "SELECT (SELECT COUNT(*) FROM pragma_table_info('repairs') WHERE name IN "
    "('id', 'received_at', 'assigned_master_id', 'status', 'final_cost')) = 5 "
    "AND (SELECT COUNT(*) FROM pragma_table_info('repair_items') WHERE name IN "
    "('id', 'repair_id', 'item_type', 'qty', 'unit_price', 'master_id', 'master_pay')) = 7 "
    "AND (SELECT COUNT(*) FROM pragma_table_info('master_payouts') WHERE name IN "
    "('id', 'master_id', 'amount', 'payout_date')) = 4";

}  // namespace

// Can be called again on the same connection, as it begins by dropping the triggers it is about to
// create.
void RunningTotals::ensure(DB& db) {
    Transaction tx(db);
    // Names from the fixed lists above.
    for (const Trigger& t : TRIGGERS) db.exec_script(std::string("DROP TRIGGER IF EXISTS temp.") + t.name);
    // One remade table is enough for a full recount, since rebuild() fills all of them together.
    bool in_place = true;
    for (const Table& t : TABLES) {
        if (table_in_place(db, t)) continue;
        db.exec_script(std::string("DROP TABLE IF EXISTS ") + t.name);
        db.exec_script(t.sql);
        in_place = false;
    }
    // Checked after the tables are made, so that queries on them find them even in such a file.
    // The triggers are already dropped at this point and stay away.
    if (!db.scalar(COLUMNS_READ_SQL).toBool()) {
        tx.commit();
        return;
    }
    // Yields no row when the state table is empty, as after it was just made or after an earlier
    // early return; that counts as out of step.
    const auto in_step = db.one(IN_STEP_SQL, {FORMAT});
    if (!in_place || !in_step || !in_step->at(0).toBool()) rebuild(db);
    // Created only after the recount. From here on each insert, delete or relevant update made
    // through this connection changes the totals along with the source row.
    for (const Trigger& t : TRIGGERS) db.exec_script(t.sql);
    tx.commit();
}

// Empties and refills the totals from the source tables, whatever they held before. The tables
// must already exist. It writes only to the totals, on which no trigger is set, so it does not
// matter whether the triggers are in place.
void RunningTotals::rebuild(DB& db) {
    Transaction tx(db);
    for (const char* sql : REBUILD_STEPS) db.exec(sql, {});
    // Must follow the steps, the last of which empties the state table: its id is fixed at 1, so a
    // second row would be refused.
    db.exec(REBUILD_STATE_SQL, {FORMAT});
    tx.commit();
}
