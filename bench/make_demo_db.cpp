// zentaro_demo_db [--demo] [file] [orders]: writes the demo database (default: zentaro_demo.db with
// 100 000 orders); customers, stock and cash rows grow with the orders. --demo makes it for a
// person to explore (scripts/demo): every account signs in with the demo's password, the orders
// run up to now, and the sign-in is printed.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "demo_data.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool for_person = args.removeAll(QStringLiteral("--demo")) > 0;
    const QString path = !args.isEmpty() ? args[0] : QStringLiteral("zentaro_demo.db");
    DemoCounts counts;
    if (args.size() > 1) counts = demo_counts(std::max(1, args[1].toInt()));
    const DemoOptions options = for_person ? DemoOptions::for_person(QDateTime::currentDateTime()) : DemoOptions{};
    QElapsedTimer t;
    t.start();
    const DemoCounts c = generate_demo_database(path, DEMO_SEED, counts, options);
    std::printf(
        "%s: %d orders, %d customers, %d stock items, %d lines, %d status rows, %d cash rows, %d payouts (%lld ms)\n",
        path.toLocal8Bit().constData(), c.orders, c.customers, c.stock_items, c.lines, c.history_rows, c.cash_rows,
        c.payouts, static_cast<long long>(t.elapsed()));
    if (for_person)
        std::printf(
            "Вход: admin — администратор, manager1 … manager%d — менеджеры, master1 … master%d — мастера; "
            "пароль у всех: %s\n",
            c.managers, c.masters - 2, options.password.toUtf8().constData());
    return 0;
}
