// The dashboard's refresh for each period against the bare aggregate SELECTs it needs.
//
//   BareSelects/<period>  the statements of one refresh (DashboardFigures::queries) prepared,
//                         bound and stepped to the end with the SQLite API on a read-only
//                         connection of its own, every column read
//   Figures/<period>      DashboardFigures::compute: the same statements through DB, and the rows
//                         turned into figures
//   Refresh/<period>      the page's refresh_analytics(): the figures, the texts and the labels,
//                         and the window painted (1220 x 720)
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
#include "ratio_reporter.h"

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
    sqlite3* floor = nullptr;  // plain SQLite on the same file, none of the program's hooks
};
World* world = nullptr;

void bare_selects(benchmark::State& state, const Period& p) {
    const std::vector<DashboardFigures::Query> queries =
        DashboardFigures::queries(world->clock, QString::fromUtf8(p.text));
    sqlite3* c = world->floor;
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
    for (auto _ : state) {
        page->refresh_analytics();
        world->crm->repaint();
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
    w.crm->show_page(QStringLiteral("analytics"));
    w.crm->resize(1220, 720);
    w.crm->show();
    sqlite3_open_v2(path.toUtf8().constData(), &w.floor, SQLITE_OPEN_READONLY, nullptr);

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
    std::vector<std::string> periods;
    for (const Period& p : PERIODS) periods.push_back(p.name);
    RatioReporter reporter({"BareSelects", "Figures", "Refresh"}, periods);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    w.crm.reset();
    sqlite3_close(w.floor);
    return 0;
}
