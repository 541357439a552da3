// The order CSV and the automatic backup on the demo database, each beside the bare work.
//
//   Export/BareSelect     the export's SELECT stepped to the end, every field written with
//                         fwrite (separators and line ends, no quoting, no mark)
//   Export/OrderCsv       OrderCsv::export_to: the whole export of every order
//   Import/BareInsert     the same customers and orders inserted by two prepared statements in
//                         one transaction into an empty database, from rows already in memory
//   Import/ReadOrders     data_import::read_orders of the exported file (decode, parse, check)
//   Import/ImportOrders   data_import::import_orders of those rows into an empty database
//   Import/Whole          both, as the settings page runs them
//   Backup/PlainCopy      a plain copy of the database file
//   Backup/QuickCheck     PRAGMA quick_check of a copy
//   Backup/AutoBackup     Backups::auto_backup: copy with time and mode, check, rotation
//
// The database is the file named by ZENTARO_DEMO_DB, written first when it does not exist.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "common/clock.h"
#include "common/install_settings.h"
#include "common/vocab.h"
#include "demo_data.h"
#include "maintenance/backups.h"
#include "maintenance/data_import.h"
#include "maintenance/order_csv.h"
#include "store/db.h"

namespace {

// Times the CSV export, the CSV import and the automatic backup, each next to the bare work, and
// prints the ratios. main fills one shared World before any benchmark runs: the open demo
// database, its exported CSV, the rows read back from it and an empty database file. The benchmark
// functions reach it through a global pointer, and the importing ones start each round from a new
// copy of the empty file. RatioReporter collects times by benchmark name, so the names registered
// in main and those looked up in Finalize must stay the same.
const char* EXPORT_SQL =
    "SELECT r.ticket_no, r.received_at, c.full_name, c.phone, r.device_type, r.brand, r.model, r.issue, r.status, "
    "r.final_cost FROM repairs r LEFT JOIN customers c ON c.id = r.customer_id ORDER BY r.id DESC";

// Members are destroyed in reverse order, so db goes before the clock it was given.
struct World {
    SystemClock clock;
    QTemporaryDir dir;
    std::unique_ptr<DB> db;
    QString csv;       // the demo database's export
    QString empty_db;  // a new database file with schema and seed, copied for every import
    data_import::ReadResult read;
};
// Benchmark functions receive only their State, hence the global. It must be set before the first
// in_dir call, which reads the folder from it.
World* world = nullptr;

QString in_dir(const char* name) { return QDir(world->dir.path()).filePath(QString::fromLatin1(name)); }

void export_bare(benchmark::State& state) {
    const QByteArray out = in_dir("bare.csv").toUtf8();
    qint64 rows = 0;
    for (auto _ : state) {
        // "wb" empties the file, so each round writes the whole export again, and binary mode
        // leaves the line ends as given. Opening and closing are part of the measured time.
        std::FILE* f = std::fopen(out.constData(), "wb");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(world->db->conn(), EXPORT_SQL, -1, &st, nullptr);
        rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The bound must match the ten columns of EXPORT_SQL; ten fields give nine separators.
            for (int i = 0; i < 10; ++i) {
                if (i > 0) std::fwrite(";", 1, 1, f);
                // NULL, as in the name and phone of an order without a customer, leaves the field
                // empty. The text is fetched before its length because that call converts numbers
                // such as final_cost, and the byte count is then that of the text.
                const unsigned char* t = sqlite3_column_text(st, i);
                if (t) std::fwrite(t, 1, size_t(sqlite3_column_bytes(st, i)), f);
            }
            std::fwrite("\r\n", 1, 2, f);
            ++rows;
        }
        sqlite3_finalize(st);
        std::fclose(f);
    }
    state.counters["rows"] = double(rows);
}

void export_csv(benchmark::State& state) {
    const QString out = in_dir("export.csv");
    qint64 rows = 0;
    for (auto _ : state) rows = OrderCsv(*world->db).export_to(out);
    state.counters["rows"] = double(rows);
}

// A fresh empty database for one import; its set-up is not timed.
std::unique_ptr<DB> empty_target(benchmark::State& state) {
    // The clock stands still until the new database is open. The old target has to be removed
    // first, as QFile::copy does not overwrite. Callers let go of their database at the end of
    // each round, before the next call removes the file, and that closing is timed.
    state.PauseTiming();
    const QString path = in_dir("target.db");
    QFile::remove(path);
    QFile::copy(world->empty_db, path);
    auto db = std::make_unique<DB>(path, InstallSettings::from_build(), world->clock);
    state.ResumeTiming();
    return db;
}

// Grouping and conversion to UTF-8 happen once before the loop, which leaves binding, stepping,
// the transaction and the closing of the database in the timed part.
void import_bare(benchmark::State& state) {
    // The distinct customers first, then the orders: what the import writes, without any of
    // its lookups.
    std::map<std::pair<QString, QString>, int> customer_index;
    std::vector<std::pair<QByteArray, QByteArray>> customers;
    std::vector<int> order_customer;
    for (const auto& r : world->read.rows) {
        // The size before the insert is the position the new customer will take. Rows for A, B, A
        // give two customers and order_customer 0, 1, 0; for a known pair the offered number is
        // ignored.
        auto [it, added] = customer_index.try_emplace({r.full_name, r.phone}, int(customers.size()));
        if (added) customers.emplace_back(r.full_name.toUtf8(), r.phone.toUtf8());
        order_customer.push_back(it->second);
    }
    // Owns the bytes that the statements later point into, so orders must not change while they
    // run.
    struct Bytes {
        QByteArray ticket, received, type, brand, model, issue, status;
        double cost;
    };
    std::vector<Bytes> orders;
    for (const auto& r : world->read.rows)
        orders.push_back({r.ticket_no.toUtf8(), r.received_at.toUtf8(), r.device_type.toUtf8(), r.brand.toUtf8(),
                          r.model.toUtf8(), r.issue.toUtf8(), r.status.toUtf8(), r.final_cost});
    const QByteArray now = "2026-12-20 10:30:00";
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying. Pass only arrays that
    // outlive the statement's use of them, never a temporary.
    auto text = [](sqlite3_stmt* st, int i, const QByteArray& b) {
        sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_STATIC);
    };
    for (auto _ : state) {
        auto db = empty_target(state);
        sqlite3* c = db->conn();
        // One transaction for all rows; without it every insert would commit on its own.
        sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ac = nullptr;
        sqlite3_stmt* ao = nullptr;
        sqlite3_prepare_v2(c, "INSERT INTO customers(full_name, phone, created_at) VALUES(?, ?, ?)", -1, &ac, nullptr);
        sqlite3_prepare_v2(c,
                           "INSERT INTO repairs(ticket_no, customer_id, device_type, brand, model, issue, status, "
                           "final_cost, received_at, manager_id, created_at, updated_at) "
                           "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &ao, nullptr);
        // ids runs parallel to customers: the entry at a position is the row id that customer got
        // in this round's database.
        std::vector<sqlite3_int64> ids;
        ids.reserve(customers.size());
        for (const auto& [name, phone] : customers) {
            text(ac, 1, name);
            text(ac, 2, phone);
            text(ac, 3, now);
            sqlite3_step(ac);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(ac);
            // Has to be read before the next insert on this connection replaces it.
            ids.push_back(sqlite3_last_insert_rowid(c));
        }
        for (size_t i = 0; i < orders.size(); ++i) {
            const Bytes& o = orders[i];
            text(ao, 1, o.ticket);
            // Goes from order to customer position to row id: with order_customer[i] = 1 and ids
            // 7, 8 the order is stored for customer 8.
            sqlite3_bind_int64(ao, 2, ids[size_t(order_customer[i])]);
            text(ao, 3, o.type);
            text(ao, 4, o.brand);
            text(ao, 5, o.model);
            text(ao, 6, o.issue);
            text(ao, 7, o.status);
            sqlite3_bind_double(ao, 8, o.cost);
            text(ao, 9, o.received);
            sqlite3_bind_int64(ao, 10, 1);
            text(ao, 11, now);
            text(ao, 12, now);
            sqlite3_step(ao);
            sqlite3_reset(ao);
        }
        // Unfinalized statements would keep the connection from closing when db goes at the end of
        // the round.
        sqlite3_finalize(ac);
        sqlite3_finalize(ao);
        // Inside the timed part, so the cost of the commit counts.
        sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.counters["rows"] = double(orders.size());
}

void import_read(benchmark::State& state) {
    size_t rows = 0;
    for (auto _ : state) rows = data_import::read_orders(world->csv, STATUS_VALUES).rows.size();
    state.counters["rows"] = double(rows);
}

void import_write(benchmark::State& state) {
    int added = 0;
    for (auto _ : state) {
        auto db = empty_target(state);
        // Uses the rows main has already parsed, so reading the CSV is not in this figure.
        added = data_import::import_orders(*db, world->read.rows, 1, QStringLiteral("2026-12-20 10:30:00")).added;
    }
    state.counters["rows"] = double(added);
}

void import_whole(benchmark::State& state) {
    int added = 0;
    for (auto _ : state) {
        auto db = empty_target(state);
        // Read after empty_target has restarted the clock, so reading and writing are both timed.
        const auto read = data_import::read_orders(world->csv, STATUS_VALUES);
        added = data_import::import_orders(*db, read.rows, 1, QStringLiteral("2026-12-20 10:30:00")).added;
    }
    state.counters["rows"] = double(added);
}

void backup_plain(benchmark::State& state) {
    const std::filesystem::path from = world->db->path().toStdString();
    const std::filesystem::path to = in_dir("plain.db").toStdString();
    // Without overwrite_existing the second round would throw, because the target is already
    // there.
    for (auto _ : state) std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    state.counters["MB"] = double(std::filesystem::file_size(from)) / 1e6;
}

void backup_check(benchmark::State& state) {
    const QString copy = in_dir("plain.db");
    // backup_plain may have left a file of this name, and QFile::copy would refuse to replace it.
    // The copy is made before the loop, so only the check is timed.
    QFile::remove(copy);
    QFile::copy(world->db->path(), copy);
    for (auto _ : state) benchmark::DoNotOptimize(data_import::quick_check_ok(copy));
}

void backup_auto(benchmark::State& state) {
    Backups backups(*world->db, world->dir.path(), world->clock, InstallSettings::from_build());
    for (auto _ : state) benchmark::DoNotOptimize(backups.auto_backup());
}

// Prints, after the usual table, each measured path beside its bare counterpart.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Called as results come in. Without repetitions the plain run's time is kept; with them the
    // median replaces it, and median_ stops later plain runs from overwriting it. Repetitions of
    // 10, 11 and 12 ms leave 12 at first, then 11. function_name lacks the suffix that UseRealTime
    // adds to the printed name, so it equals the registered one.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !median_.count(r.run_name.function_name))
                ms_[r.run_name.function_name] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                ms_[r.run_name.function_name] = r.GetAdjustedRealTime();
                median_[r.run_name.function_name] = true;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // A benchmark that did not run, for instance because of a filter, reads as 0 from the map;
        // its line is then left out, which also avoids dividing by zero.
        auto line = [&](const char* what, double measured, double bare, const char* goal) {
            if (measured > 0 && bare > 0)
                std::printf("%-34s %10.1f ms %10.1f ms %7.2f×   goal %s\n", what, measured, bare, measured / bare,
                            goal);
        };
        std::printf("\n%-34s %13s %13s %8s\n", "", "measured", "bare", "ratio");
        line("export beside SELECT + fwrite", ms_["Export/OrderCsv"], ms_["Export/BareSelect"], "<= 2");
        line("import beside prepared inserts", ms_["Import/Whole"], ms_["Import/BareInsert"], "<= 2");
        line("  of which writing", ms_["Import/ImportOrders"], ms_["Import/BareInsert"], "");
        // The goal weighs only the copy by 1.5, while the ratio divides by the plain sum. With a
        // copy of 100 ms and a check of 40 ms the ratio is taken against 140 ms, but the limit is
        // 190 ms, so the line below prints that limit.
        const double copy = ms_["Backup/PlainCopy"], check = ms_["Backup/QuickCheck"];
        line("auto backup beside copy + check", ms_["Backup/AutoBackup"], copy + check, "<= 1.5 × copy + check");
        if (copy > 0)
            std::printf("%-34s %10.1f ms   (1.5 × copy + check = %.1f ms)\n", "  plain copy", copy, 1.5 * copy + check);
    }

private:
    std::map<std::string, double> ms_;
    std::map<std::string, bool> median_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const QString path = bench_demo_database();

    World w;
    world = &w;
    w.db = std::make_unique<DB>(path, InstallSettings::from_build(), w.clock);
    w.csv = in_dir("orders.csv");
    // The import's input is this export, so it must be written before read_orders opens it.
    OrderCsv(*w.db).export_to(w.csv);
    w.read = data_import::read_orders(w.csv, STATUS_VALUES);
    w.empty_db = in_dir("empty.db");
    // Opening creates the file; closing it at once means empty_target copies a file that this
    // connection no longer holds.
    DB(w.empty_db, InstallSettings::from_build(), w.clock).close();

    // The reporter prints the collected figures as ms without converting them, so every benchmark
    // needs this unit.
    const auto ms = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("Export/BareSelect", export_bare)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("Export/OrderCsv", export_csv)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("Import/BareInsert", import_bare)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("Import/ReadOrders", import_read)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("Import/ImportOrders", import_write)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("Import/Whole", import_whole)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("Backup/PlainCopy", backup_plain)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("Backup/QuickCheck", backup_check)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("Backup/AutoBackup", backup_auto)->Unit(ms)->UseRealTime();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
