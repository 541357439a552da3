// The technicians' pay page over the demo database (100 000 orders over three years).
//
//   PaySummary/<period>   MastersPay::summary: one row per technician and the payout journal
//   PageRefresh/<period>  "Показать": the summary, the first technician's works, the percent
//                         field and the three table models, with the page built and shown
//   SidebarBalance        the all-time balance of one technician (the sidebar's second line)
//
// The goal for a refresh is under 100 ms. The database is the file named by ZENTARO_DEMO_DB,
// written first when it does not exist.
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "app/crm_window.h"
#include "bench_seams.h"
#include "common/app_context.h"
#include "common/install_settings.h"
#include "demo_data.h"
#include "kit/style.h"
#include "money/masters_page.h"
#include "money/masters_pay.h"

namespace {

struct Period {
    const char* name;
    const char* start;
    const char* end;
};

// The demo's last order arrives on 2026-12-01.
const Period PERIODS[] = {
    {"all_time", "", ""}, {"year", "2026-01-01", "2026-12-31"}, {"month", "2026-11-01", "2026-11-30"}};

struct World {
    SystemClock clock;
    SilentPrompter prompter;
    NoDesktop desktop;
    QTemporaryDir data_dir;
    std::unique_ptr<DB> db;
    std::unique_ptr<CRM> crm;
};
World* world = nullptr;

void pay_summary(benchmark::State& state, const Period& p) {
    const PayPeriod period = *MastersPay::read_period(p.start, p.end);
    size_t lines = 0;
    for (auto _ : state) {
        const MastersPaySummary s = MastersPay::summary(*world->db, period);
        lines = s.masters.size() + s.payouts.size();
        benchmark::DoNotOptimize(lines);
    }
    qint64 works = 0;
    for (const MasterPayRow& m : MastersPay::summary(*world->db, period).masters) works += m.works;
    state.counters["works"] = double(works);
}

void page_refresh(benchmark::State& state, const Period& p) {
    MastersPage* page = world->crm->masters();
    page->start_field()->setText(QString::fromUtf8(p.start));
    page->end_field()->setText(QString::fromUtf8(p.end));
    for (auto _ : state) page->refresh_masters_pay();
    state.counters["details"] = double(page->details_table()->model()->rowCount());
    state.counters["payouts"] = double(page->payouts_table()->model()->rowCount());
}

void sidebar_balance(benchmark::State& state) {
    const qint64 master = world->db->scalar("SELECT id FROM users WHERE role = 'master' ORDER BY id").toLongLong();
    for (auto _ : state) benchmark::DoNotOptimize(MastersPay::balance(*world->db, master));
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
    w.crm->show_page(QStringLiteral("masters"));
    w.crm->show();

    for (const Period& p : PERIODS) {
        const std::string n = p.name;
        benchmark::RegisterBenchmark(("PaySummary/" + n).c_str(), pay_summary, p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("PageRefresh/" + n).c_str(), page_refresh, p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("SidebarBalance", sidebar_balance)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    w.crm.reset();
    return 0;
}
