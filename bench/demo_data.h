#pragma once
// A realistic demo database for benchmarks and screenshots: the same content for the same seed.
#include <QDateTime>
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

// The demo database a benchmark reads: the file named by ZENTARO_DEMO_DB (zentaro_demo.db here
// when it is not set), written first when it does not exist.
QString bench_demo_database();

// The sign-in password of every account of a demo made for a person to explore.
inline const QString DEMO_PASSWORD = QStringLiteral("demo123");

// What a person exploring the program needs beyond the benchmark's data (scripts/demo). The
// defaults leave the benchmark's data as it always was.
struct DemoOptions {
    // Every account, the administrator's included, gets this password; empty keeps the
    // benchmark's accounts (random digests, the administrator with the installation's password).
    QString password;
    // The orders run up to this moment and nothing is dated after it; invalid: 01.12.2026 09:00.
    QDateTime today;
    // Issues, services and parts that fit each order's device (stock for every device, in the
    // part's own category), part lines named after their stock item, the services' warranties on
    // their lines, the device catalogue of every generated device, the service's phone and
    // address, and staff phones.
    bool details = false;

    // Everything above, up to `now`.
    static DemoOptions for_person(const QDateTime& now) { return {DEMO_PASSWORD, now, true}; }
};

DemoCounts generate_demo_database(const QString& path, quint64 seed, const DemoCounts& counts,
                                  const DemoOptions& options);
