// zentaro_demo_db [file]: writes the demo database (default: zentaro_demo.db).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "demo_data.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("zentaro_demo.db");
    QElapsedTimer t;
    t.start();
    const DemoCounts c = generate_demo_database(path);
    std::printf(
        "%s: %d orders, %d customers, %d stock items, %d lines, %d status rows, %d cash rows, %d payouts (%lld ms)\n",
        path.toLocal8Bit().constData(), c.orders, c.customers, c.stock_items, c.lines, c.history_rows, c.cash_rows,
        c.payouts, static_cast<long long>(t.elapsed()));
    return 0;
}
