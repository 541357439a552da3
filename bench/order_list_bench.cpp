// One search key press on the order list against the bare SELECT of the same rows.
//
//   BareSelect/<search>  the rows of the list as one plain SELECT (orders joined with customers
//                        and technicians, OrderList::reference_sql) stepped to the end, every
//                        column read, nothing kept
//   ModelReload/<search> what the list runs for them (OrderList::read_listing: the employee
//                        filter map and the rows) and the model reset, with a table view attached
//   KeyPress/<search>    a key release in the page's search field: the whole refresh of the
//                        page (employee filter, table, sidebar figures)
//
// The database is the file named by ZENTARO_DEMO_DB, written first when it does not exist.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "common/app_context.h"
#include "common/install_settings.h"
#include "demo_data.h"
#include "orders/order_list.h"
#include "orders/order_list_model.h"
#include "orders/order_list_page.h"
#include "shell/crm_window.h"
#include "shell/style.h"

namespace {

struct Search {
    const char* name;
    const char* text;
};

// Empty: every order; a surname: a few thousand; a ticket prefix: about a tenth; nothing.
const Search SEARCHES[] = {{"all", ""}, {"surname", "Орлова"}, {"ticket", "ZT-5"}, {"none", "нет такого"}};

class SilentPrompter : public Prompter {
public:
    void info(const QString&) override {}
    void warning(const QString&) override {}
    void error(const QString& text) override { std::fprintf(stderr, "error: %s\n", text.toUtf8().constData()); }
    bool ask(const QString&) override { return false; }
    std::optional<QString> ask_text(const QString&) override { return std::nullopt; }
    QStringList pick_open_files(const QString&, bool) override { return {}; }
    std::optional<QString> pick_save_file(const QString&, const QString&) override { return std::nullopt; }
    int exec_dialog(QDialog&) override { return 0; }
};

class NoDesktop : public Desktop {
public:
    bool open_path(const QString&) override { return true; }
    bool open_url(const QString&) override { return true; }
    bool start_detached(const QString&, const QStringList&) override { return true; }
};

struct World {
    SystemClock clock;
    SilentPrompter prompter;
    NoDesktop desktop;
    QTemporaryDir data_dir;
    std::unique_ptr<DB> db;
    std::unique_ptr<CRM> crm;
};
World* world = nullptr;

void bare_select(benchmark::State& state, const Search& s) {
    OrderListQuery q;
    q.search = QString::fromUtf8(s.text);
    QVariantList params;
    const std::string sql = OrderList::reference_sql(q, params);
    sqlite3* c = world->db->conn();
    qint64 rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c, sql.c_str(), int(sql.size()), &st, nullptr);
        for (int i = 0; i < params.size(); ++i) {
            const QByteArray u = params[i].toString().toUtf8();
            sqlite3_bind_text(st, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        rows = 0;
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            bytes += size_t(sqlite3_column_int64(st, 0));
            bytes += size_t(sqlite3_column_double(st, 1));
            for (int col = 2; col < 12; ++col) {
                benchmark::DoNotOptimize(sqlite3_column_text(st, col));
                bytes += size_t(sqlite3_column_bytes(st, col));
            }
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
}

void model_reload(benchmark::State& state, const Search& s) {
    OrderListModel model;
    QTableView view;
    view.setModel(&model);
    style::setup_table(&view);
    view.resize(1300, 700);
    OrderListing listing;
    const QString search = QString::fromUtf8(s.text);
    for (auto _ : state) {
        OrderList::read_listing(*world->db, search, STATUS_FILTER_ALL, EMPLOYEE_FILTER_ALL, listing);
        model.take_rows(listing.rows);
    }
    state.counters["rows"] = double(model.rowCount());
}

void key_press(benchmark::State& state, const Search& s) {
    OrderListPage* page = world->crm->order_list();
    QLineEdit* field = page->search_field();
    field->setText(QString::fromUtf8(s.text));
    for (auto _ : state) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(field, &release);
    }
    state.counters["rows"] = double(page->model()->rowCount());
    field->clear();
}

// The other read of a key press: the sidebar figures.
void sidebar_stats(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(world->crm->sidebar_stats_text());
}

// Prints, after the usual table, each key press beside the bare SELECT of the same search.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !median_.count(r.run_name.function_name))
                ms_[r.run_name.function_name] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                ms_[r.run_name.function_name] = r.GetAdjustedRealTime();
                median_.insert(r.run_name.function_name);
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-10s %12s %14s %8s %12s %8s\n", "search", "SELECT ms", "model+reset", "ratio", "key press",
                    "ratio");
        for (const Search& s : SEARCHES) {
            const std::string n = s.name;
            const double bare = ms_["BareSelect/" + n], model = ms_["ModelReload/" + n], key = ms_["KeyPress/" + n];
            if (bare <= 0) continue;
            std::printf("%-10s %12.2f %14.2f %8.2f %12.2f %8.2f\n", s.name, bare, model, model / bare, key, key / bare);
        }
    }

private:
    std::map<std::string, double> ms_;
    std::set<std::string> median_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    style::apply_application_look();
    benchmark::Initialize(&argc, argv);

    QString path = qEnvironmentVariable("ZENTARO_DEMO_DB");
    if (path.isEmpty()) path = QStringLiteral("zentaro_demo.db");
    if (!QFile::exists(path)) {
        std::printf("writing the demo database %s …\n", path.toUtf8().constData());
        generate_demo_database(path);
    }

    World w;
    world = &w;
    w.db = std::make_unique<DB>(path, InstallSettings::from_build(), w.clock);
    // Connection settings to try against the defaults, e.g. "PRAGMA mmap_size=268435456".
    const QByteArray pragmas = qgetenv("ZENTARO_BENCH_PRAGMAS");
    if (!pragmas.isEmpty()) w.db->exec_script(pragmas.toStdString());
    const auto admin = w.db->one("SELECT * FROM users WHERE username = 'admin'");
    const AppServices services{w.prompter, w.desktop, w.clock, w.data_dir.path(), InstallSettings::from_build()};
    w.crm = std::make_unique<CRM>(*w.db, *admin, services);

    for (const Search& s : SEARCHES) {
        const std::string n = s.name;
        benchmark::RegisterBenchmark(("BareSelect/" + n).c_str(), bare_select, s)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ModelReload/" + n).c_str(), model_reload, s)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("KeyPress/" + n).c_str(), key_press, s)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("SidebarStats", sidebar_stats)->Unit(benchmark::kMillisecond)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    w.crm.reset();
    return 0;
}
