// zentaro_demo_db [file] [orders]: writes the demo database (default: zentaro_demo.db with
// 100 000 orders); customers, stock and cash rows grow with the orders.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

#include "demo_data.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("zentaro_demo.db");
    DemoCounts counts;
    if (argc > 2) counts = demo_counts(std::max(1, std::atoi(argv[2])));
    QElapsedTimer t;
    t.start();
    const DemoCounts c = generate_demo_database(path, DEMO_SEED, counts);
    std::printf(
        "%s: %d orders, %d customers, %d stock items, %d lines, %d status rows, %d cash rows, %d payouts (%lld ms)\n",
        path.toLocal8Bit().constData(), c.orders, c.customers, c.stock_items, c.lines, c.history_rows, c.cash_rows,
        c.payouts, static_cast<long long>(t.elapsed()));
    return 0;
}
