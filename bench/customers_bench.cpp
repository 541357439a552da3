// The customers page over the demo database (bench/run --1m gives it 200 000 customers).
//
//   OpenPage        the page's refresh with an empty search: the first page of customers and
//                   the card of the chosen one
//   KeyPress/<text> one key press in the search field: the table read again for the text
//                   (the search tables' copy in memory is loaded before the timing starts)
//   Merge50         folding a customer with 50 orders into another one: the orders moved, the
//                   fields filled, the customer deleted, the audit row, the search copy refreshed
//
// The database is the file named by ZENTARO_DEMO_DB, written first when it does not exist. The
// merge benchmark adds its customers and orders to that file and leaves them there (one kept
// customer per run, named "Бенчмарк объединения").
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "bench_seams.h"
#include "demo_data.h"
#include "kit/style.h"
#include "reference/customer_list_model.h"
#include "reference/customers.h"
#include "reference/customers_page.h"
#include "store/search_index.h"

namespace {

struct World {
    SystemClock clock;
    SilentPrompter prompter;
    NoDesktop desktop;
    QTemporaryDir data_dir;
    std::unique_ptr<DB> db;
    std::unique_ptr<CRM> crm;
};
World* world = nullptr;

void open_page(benchmark::State& state) {
    CustomersPage* page = world->crm->customers();
    page->search_field()->clear();
    for (auto _ : state) page->refresh_customers();
    state.counters["rows"] = double(page->model()->rowCount());
}

void key_press(benchmark::State& state, const char* text) {
    CustomersPage* page = world->crm->customers();
    world->db->search_mirror().ensure_loaded(*world->db);
    const QString t = QString::fromUtf8(text);
    for (auto _ : state) {
        state.PauseTiming();
        page->search_field()->setText(t.chopped(1));
        state.ResumeTiming();
        page->search_field()->setText(t);  // one character more: the table reads again
    }
    state.counters["rows"] = double(page->model()->rowCount());
}

qint64 add_customer_with_orders(DB& db, const Clock& clock, int orders) {
    Transaction tx(db);
    const qint64 id =
        *Customers(db, clock).add_customer(QStringLiteral("Дубль для объединения"), QStringLiteral("+7 999 000-00-00"),
                                           QStringLiteral("dup@example.ru"), QString());
    for (int i = 0; i < orders; ++i)
        db.exec(
            "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
            "updated_at) VALUES('BENCH-' || ? || '-' || ?, ?, 'Смартфон', 'Не включается', 'Новый', "
            "'2026-12-01', '2026-12-01 10:00:00', '2026-12-01 10:00:00')",
            {id, i, id});
    tx.commit();
    return id;
}

void merge50(benchmark::State& state) {
    DB& db = *world->db;
    Customers customers(db, world->clock);
    const qint64 keep = *customers.add_customer(QStringLiteral("Бенчмарк объединения"), QStringLiteral("+7 999 1"),
                                                QString(), QString());
    db.search_mirror().ensure_loaded(db);
    const qint64 admin = db.scalar("SELECT id FROM users WHERE username = 'admin'").toLongLong();
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 fold = add_customer_with_orders(db, world->clock, 50);
        state.ResumeTiming();
        const auto r = customers.merge(admin, keep, fold);
        if (r.moved != 50) state.SkipWithError("not every order moved");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    style::apply_application_look();
    benchmark::Initialize(&argc, argv);

    const QString path = bench_demo_database();
    World w;
    world = &w;
    w.db = std::make_unique<DB>(path, InstallSettings::from_build(), w.clock);
    w.crm = admin_window(*w.db, w.prompter, w.desktop, w.clock, w.data_dir.path());
    w.crm->show_page(QStringLiteral("customers"));
    std::printf("%lld customers, %lld orders\n", w.db->scalar("SELECT COUNT(*) FROM customers").toLongLong(),
                w.db->scalar("SELECT COUNT(*) FROM repairs").toLongLong());

    benchmark::RegisterBenchmark("OpenPage", open_page)->Unit(benchmark::kMillisecond)->UseRealTime();
    // A rare text (few hits: the whole copy is scanned), a common one (a page fills at once), a phone.
    for (const char* text : {"zzq", "иван", "+7 9", "@mail"})
        benchmark::RegisterBenchmark((std::string("KeyPress/") + text).c_str(), key_press, text)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("Merge50", merge50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    w.crm.reset();
    return 0;
}
