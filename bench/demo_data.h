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

// Replaces the file at `path` with a new database (schema and seed of the program) filled with
// demo data. Only the seeded administrator can sign in; the demo accounts have random digests.
DemoCounts generate_demo_database(const QString& path, quint64 seed = DEMO_SEED, const DemoCounts& counts = {});
