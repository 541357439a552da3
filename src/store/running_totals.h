#pragma once
// Running totals for the pages that would otherwise read every order of every technician:
//
//   pay_totals         per technician and day: the service lines crediting him on the orders
//                      received that day (count, qty x price, master_pay) and his payouts dated
//                      that day (count, amount). The day is '' for a date SQLite cannot read,
//                      which no period holds. The pay page and the sidebar balance read it.
//   assignment_totals  per assigned user: his orders and the final cost of those issued
//                      (the dashboard's block per employee).
//
// The file keeps them itself, through triggers on repairs, repair_items and master_payouts, so
// every write in any transaction (a save, a status change, a hand-over, an import, a payout, a
// deletion with its cascade) changes them in the same transaction, and a rollback takes the
// change back with the rest. The triggers use only SQLite's own functions, so any program that
// writes the file keeps them in step. A file without them (an older version, a restored older
// copy) or with other trigger texts gets this version's triggers and totals counted afresh when
// it is opened.
class DB;

class RunningTotals {
public:
    // At opening, inside the schema's transaction: creates the tables and triggers when they are
    // missing or differ from this version's and then counts the totals afresh.
    static void ensure(DB& db);
    // Counts both tables afresh from the orders, lines and payouts.
    static void rebuild(DB& db);
};
