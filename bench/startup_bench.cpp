// What the start-up's file check costs on the demo database.
//
//   QuickCheck    PRAGMA quick_check on a connection opened just before (SQLite's page cache
//                 cold, the system's file cache warm)
//   OpenDatabase  the whole opening of the start-up (open_database): schema routine, write
//                 probe and quick_check
//   OpenNoCheck   opening the DB alone, for comparison
//
// The database is the file named by ZENTARO_DEMO_DB, written first when it does not exist.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "app/startup.h"
#include "common/clock.h"
#include "common/install_settings.h"
#include "demo_data.h"
#include "store/db.h"

namespace {

QString demo_path;

void quick_check_bench(benchmark::State& state) {
    SystemClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        DB db(demo_path, InstallSettings::from_build(), clock);
        state.ResumeTiming();
        benchmark::DoNotOptimize(quick_check(db));
    }
}

void open_database_bench(benchmark::State& state) {
    SystemClock clock;
    for (auto _ : state) {
        OpenedDatabase opened = open_database(demo_path, InstallSettings::from_build(), clock);
        if (!opened.db) state.SkipWithError(opened.error.toUtf8().constData());
        benchmark::DoNotOptimize(opened.db.get());
    }
}

void open_no_check_bench(benchmark::State& state) {
    SystemClock clock;
    for (auto _ : state) {
        DB db(demo_path, InstallSettings::from_build(), clock);
        benchmark::DoNotOptimize(db.conn());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    demo_path = bench_demo_database();
    std::printf("file size: %lld bytes\n", static_cast<long long>(QFile(demo_path).size()));
    benchmark::RegisterBenchmark("QuickCheck", quick_check_bench)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("OpenDatabase", open_database_bench)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("OpenNoCheck", open_no_check_bench)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
