#pragma once
// Running totals for the pages that would otherwise read every order or every technician's lines:
//
//   pay_totals         per technician and day: the service lines crediting him on the orders
//                      received that day (count, qty x price, master_pay) and his payouts dated
//                      that day (count, amount). The day is '' for a date SQLite cannot read,
//                      which no period holds. The pay page and the sidebar balance read it.
//   assignment_totals  per assigned user: his orders and the final cost of those issued
//                      (the dashboard's block per employee).
//   order_day_totals   per intake day and status: the orders and the sum of their final costs
//                      (the dashboard's cards, chart and statuses). The day is '' as above.
//
// Every connection of the program keeps them, through TEMP triggers on repairs, repair_items and
// master_payouts that ensure() makes at each opening: every write in any transaction (a save, a
// status change, a hand-over, an import, a payout, a deletion with its cascade) changes them in
// the same transaction, and a rollback takes the change back with the rest. The file itself
// holds no trigger, so its copies restore anywhere (a restore refuses copies with triggers). A
// connection that writes these tables must therefore be a DB. What another program adds without
// them is found at the next opening: the highest ids the totals saw (running_totals_state) then
// differ from those SQLite issued (sqlite_sequence), and the totals are counted afresh, as they
// are for a file of an older version and after a restore.
class DB;

class RunningTotals {
public:
    // At opening, inside the schema's transaction: creates the tables and triggers when they are
    // missing or differ from this version's and then counts the totals afresh.
    static void ensure(DB& db);
    // Counts the totals afresh from the orders, lines and payouts.
    static void rebuild(DB& db);
};
