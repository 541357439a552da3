// The settings page's long actions over a copy of the demo database, in the real main window,
// with an event-loop probe: a timer every 10 ms notes the longest time the window's thread went
// without running it (the window cannot paint for that long).
//
//   Export    "Экспорт заказов CSV" of every order
//   Import    "Импорт заказов CSV" of as many new orders (the export with other numbers)
//   Backup    "Создать резервную копию" to a chosen file
//   Restore   "Восстановить базу из .db" from that copy
//
// Counters: stall_ms, the longest gap the probe saw beyond its own 10 ms; ticks, how often it ran.
// Each action runs once per round (three, one at a million orders) (the import adds its orders again each time; the
// restore then puts the backup's data back).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <memory>

#include "bench_seams.h"
#include "demo_data.h"
#include "kit/style.h"
#include "maintenance/data_transfer_dialog.h"

namespace {

// Answers yes and picks the files it is given.
class ScriptedPrompter : public SilentPrompter {
public:
    QString open_file, save_file;
    bool ask(const QString&) override { return true; }
    QStringList pick_open_files(const QString&, bool) override { return {open_file}; }
    std::optional<QString> pick_save_file(const QString&, const QString&) override { return save_file; }
};

struct World {
    SystemClock clock;
    ScriptedPrompter prompter;
    NoDesktop desktop;
    QTemporaryDir data_dir;
    std::unique_ptr<DB> db;
    std::unique_ptr<CRM> crm;
    QString in_dir(const char* name) const { return QDir(data_dir.path()).filePath(QString::fromLatin1(name)); }
};
World* world = nullptr;

// The longest gap between two runs of a 10 ms timer while `action` runs.
struct Probe {
    QTimer timer;
    QElapsedTimer since;
    qint64 longest = 0;
    qint64 ticks = 0;
    Probe() {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = std::max(longest, since.restart());
            ++ticks;
        });
    }
    void run(const std::function<void()>& action) {
        since.start();
        timer.start(10);
        action();
        longest = std::max(longest, since.elapsed());
        timer.stop();
    }
};

void measure(benchmark::State& state, const std::function<void()>& prepare, const std::function<void()>& action) {
    qint64 stall = 0, ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        Probe probe;
        state.ResumeTiming();
        probe.run(action);
        stall = std::max(stall, probe.longest - 10);
        ticks += probe.ticks;
    }
    state.counters["stall_ms"] = double(stall);
    state.counters["ticks"] = double(ticks);
}

AppContext context() {
    const auto admin = world->db->one("SELECT * FROM users WHERE username = 'admin'");
    return AppContext(*world->db, *admin,
                      AppServices{world->prompter, world->desktop, world->clock, world->data_dir.path(),
                                  InstallSettings::from_build()});
}

void export_orders(benchmark::State& state) {
    AppContext ctx = context();
    measure(
        state, [] { world->prompter.save_file = world->in_dir("export.csv"); },
        [&] { data_transfer::export_csv(ctx, world->crm.get()); });
}

void import_orders(benchmark::State& state) {
    AppContext ctx = context();
    const QString csv = world->in_dir("import.csv");
    int round = 0;
    measure(
        state,
        [&] {
            // The export with numbers no order has yet.
            QFile in(world->in_dir("export.csv"));
            in.open(QIODevice::ReadOnly);
            QByteArray text = in.readAll();
            text.replace("\r\nZT-", "\r\nI" + QByteArray::number(++round) + "-");
            QFile out(csv);
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            out.write(text);
            world->prompter.open_file = csv;
        },
        [&] { data_transfer::import_orders_csv(ctx, world->crm.get(), [] { world->crm->refresh_all(); }); });
}

void backup(benchmark::State& state) {
    AppContext ctx = context();
    measure(
        state, [] { world->prompter.save_file = world->in_dir("chosen.db"); },
        [&] { data_transfer::backup(ctx, world->crm.get()); });
}

void restore(benchmark::State& state) {
    AppContext ctx = context();
    measure(
        state, [] { world->prompter.open_file = world->in_dir("chosen.db"); },
        [&] { data_transfer::restore_database(ctx, world->crm.get(), [] {}); });
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    style::apply_application_look();
    benchmark::Initialize(&argc, argv);

    World w;
    world = &w;
    // The actions change the database: they run on a copy of the demo.
    const QString live = w.in_dir("zentaro.db");
    QFile::copy(bench_demo_database(), live);
    w.db = std::make_unique<DB>(live, InstallSettings::from_build(), w.clock);
    w.crm = admin_window(*w.db, w.prompter, w.desktop, w.clock, w.data_dir.path());
    w.crm->resize(1220, 720);
    w.crm->show();
    // Where the buttons are.
    w.crm->show_page(QStringLiteral("tools"));
    QApplication::processEvents();
    const qint64 orders = w.db->scalar("SELECT COUNT(*) FROM repairs").toLongLong();
    std::printf("%lld orders\n", orders);
    // A million orders take minutes per round: one round there, three below.
    const int rounds = orders > 500000 ? 1 : 3;
    const std::pair<const char*, void (*)(benchmark::State&)> actions[] = {{"LongWork/Export", &export_orders},
                                                                           {"LongWork/Import", &import_orders},
                                                                           {"LongWork/Backup", &backup},
                                                                           {"LongWork/Restore", &restore}};
    for (const auto& [name, fn] : actions)
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(rounds);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    w.crm.reset();
    return 0;
}
