// The dashboard's refresh for each period against the bare aggregate SELECTs it needs.
//
//   BareSelects/<period>  the statements of one refresh (DashboardFigures::queries) prepared,
//                         bound and stepped to the end with the SQLite API, every column read
//   Figures/<period>      DashboardFigures::compute: the same statements through DB, and the rows
//                         turned into figures
//   Refresh/<period>      the page's refresh_analytics(): the figures, the texts and the labels
//
// The database is the file named by ZENTARO_DEMO_DB, written first when it does not exist. The
// clock stands on the demo's last day of intake, so that every period holds orders.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "app/crm_window.h"
#include "app/dashboard_figures.h"
#include "app/dashboard_page.h"
#include "bench_seams.h"
#include "common/app_context.h"
#include "common/install_settings.h"
#include "demo_data.h"
#include "kit/style.h"

namespace {

struct Period {
    const char* name;
    const char* text;
};

const Period PERIODS[] = {
    {"today", "Сегодня"}, {"week", "Неделя"}, {"month", "Месяц"}, {"year", "Год"}, {"all", "Всё время"},
};

class DemoClock : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 1), QTime(18, 0, 0)); }
};

struct World {
    DemoClock clock;
    SilentPrompter prompter;
    NoDesktop desktop;
    QTemporaryDir data_dir;
    std::unique_ptr<DB> db;
    std::unique_ptr<CRM> crm;
};
World* world = nullptr;

void bare_selects(benchmark::State& state, const Period& p) {
    const std::vector<DashboardFigures::Query> queries =
        DashboardFigures::queries(world->clock, QString::fromUtf8(p.text));
    sqlite3* c = world->db->conn();
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const DashboardFigures::Query& q : queries) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(c, q.sql.c_str(), int(q.sql.size()), &st, nullptr);
            for (int i = 0; i < q.params.size(); ++i) {
                if (q.params[i].typeId() == QMetaType::Int) {
                    sqlite3_bind_int64(st, i + 1, q.params[i].toLongLong());
                    continue;
                }
                const QByteArray u = q.params[i].toString().toUtf8();
                sqlite3_bind_text(st, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            }
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++rows;
                for (int col = 0; col < sqlite3_column_count(st); ++col)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, col));
            }
            sqlite3_finalize(st);
        }
    }
    state.counters["rows"] = double(rows);
}

void figures(benchmark::State& state, const Period& p) {
    const QString period = QString::fromUtf8(p.text);
    qint64 total = 0;
    for (auto _ : state) total = DashboardFigures::compute(*world->db, world->clock, period).total;
    state.counters["orders"] = double(total);
}

void refresh(benchmark::State& state, const Period& p) {
    DashboardPage* page = world->crm->dashboard();
    page->period_box()->setCurrentText(QString::fromUtf8(p.text));
    for (auto _ : state) page->refresh_analytics();
}

// Prints, after the usual table, each refresh beside the bare SELECTs of the same period.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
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
        std::printf("\n%-8s %12s %12s %8s %12s %8s\n", "period", "SELECTs ms", "figures ms", "ratio", "refresh ms",
                    "ratio");
        for (const Period& p : PERIODS) {
            const std::string n = p.name;
            const double bare = ms_["BareSelects/" + n], fig = ms_["Figures/" + n], page = ms_["Refresh/" + n];
            if (bare <= 0) continue;
            std::printf("%-8s %12.2f %12.2f %8.2f %12.2f %8.2f\n", p.name, bare, fig, fig / bare, page, page / bare);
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

    const QString path = bench_demo_database();

    World w;
    world = &w;
    w.db = std::make_unique<DB>(path, InstallSettings::from_build(), w.clock);
    w.crm = admin_window(*w.db, w.prompter, w.desktop, w.clock, w.data_dir.path());

    for (const Period& p : PERIODS) {
        const std::string n = p.name;
        benchmark::RegisterBenchmark(("BareSelects/" + n).c_str(), bare_selects, p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Figures/" + n).c_str(), figures, p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Refresh/" + n).c_str(), refresh, p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    w.crm.reset();
    return 0;
}
