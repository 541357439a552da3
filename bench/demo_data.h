#pragma once
// A realistic demo database for benchmarks and screenshots: the same content for the same seed.
#include <QString>

struct DemoCounts {
    int orders = 100000;
    int customers = 20000;
    int stock_items = 5000;
    int managers = 3;
    int masters = 8;      // the last two are former technicians (role changed, blocked)
    int expenses = 3000;  // manual expense and payout rows of the cash journal
    // Filled in by the generator.
    int lines = 0;
    int cash_rows = 0;
    int history_rows = 0;
    int payouts = 0;  // rows of master_payouts, each with its cash row
};

inline constexpr quint64 DEMO_SEED = 20261220;

// The proportions of the default counts for another number of orders.
inline DemoCounts demo_counts(int orders) {
    DemoCounts c;
    c.orders = orders;
    c.customers = qMax(50, orders / 5);
    c.stock_items = qBound(100, orders / 20, 5000);
    c.expenses = qMax(30, orders * 3 / 100);
    return c;
}

// Replaces the file at `path` with a new database (schema and seed of the program) filled with
// demo data. Only the seeded administrator can sign in; the demo accounts have random digests.
DemoCounts generate_demo_database(const QString& path, quint64 seed = DEMO_SEED, const DemoCounts& counts = {});
