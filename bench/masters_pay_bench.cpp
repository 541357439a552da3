// The technicians' pay page over the demo database (100 000 orders over three years).
//
//   BareSelects/<period>  the statements of a refresh (MastersPay::statements) stepped to the end
//                         with the SQLite API on a read-only connection of its own, every column
//                         read: the summary, the payout journal, the first technician's days and
//                         his first works shown
//   PaySummary/<period>   MastersPay::summary: one row per technician and the payout journal
//   PageRefresh/<period>  "Показать": the summary, the first technician's works, the percent
//                         field and the three table models, and the window painted (1220 x 720)
//   SidebarBalance        the all-time balance of one technician (the sidebar's second line)
//
// The goal for a refresh is under 100 ms. The database is the file named by ZENTARO_DEMO_DB,
// written first when it does not exist (and brought up to this version when opened).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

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
#include "money/paged_table_model.h"
#include "ratio_reporter.h"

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
    sqlite3* floor = nullptr;  // plain SQLite on the same file, none of the program's hooks
};
World* world = nullptr;

// Steps a statement to its end, reading every column; returns the rows.
qint64 step_all(const char* sql, const QVariantList& params, std::vector<std::vector<QByteArray>>* keep = nullptr) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(world->floor, sql, -1, &st, nullptr);
    std::vector<QByteArray> texts;
    for (int i = 0; i < params.size(); ++i) {
        if (params[i].isNull()) continue;  // unbound: NULL
        if (params[i].typeId() == QMetaType::LongLong || params[i].typeId() == QMetaType::Int) {
            sqlite3_bind_int64(st, i + 1, params[i].toLongLong());
            continue;
        }
        texts.push_back(params[i].toString().toUtf8());
        sqlite3_bind_text(st, i + 1, texts.back().constData(), int(texts.back().size()), SQLITE_TRANSIENT);
    }
    qint64 rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        std::vector<QByteArray> row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            if (keep) row.emplace_back(t ? t : "");
            benchmark::DoNotOptimize(t);
        }
        if (keep) keep->push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

void bare_selects(benchmark::State& state, const Period& p) {
    const PayPeriod period = *MastersPay::read_period(p.start, p.end);
    const MastersPay::Statements sql = MastersPay::statements();
    qint64 rows = 0;
    for (auto _ : state) {
        std::vector<std::vector<QByteArray>> masters, days;
        rows = step_all(sql.summary, {period.start, period.end}, &masters);
        rows += step_all(sql.payouts, {period.start, period.end, QVariant(), qint64(0), PagedTableModel::BATCH});
        if (masters.empty()) continue;
        const qint64 first = masters[0][0].toLongLong();
        rows += step_all("SELECT master_percent FROM users WHERE id = ?", {first});
        rows += step_all(sql.work_days, {first, period.start, period.end}, &days);
        // The days of the first batch, as MasterWorks takes them.
        qint64 works = 0;
        size_t n = 0;
        while (n < days.size() && works < PagedTableModel::BATCH) works += days[n++][1].toLongLong();
        if (n > 0)
            rows +=
                step_all(sql.works_of_days, {first, QString::fromUtf8(days[n - 1][0]), QString::fromUtf8(days[0][0])});
    }
    state.counters["rows"] = double(rows);
}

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
    for (auto _ : state) {
        page->refresh_masters_pay();
        world->crm->repaint();
    }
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
    w.crm->resize(1220, 720);
    w.crm->show();
    sqlite3_open_v2(path.toUtf8().constData(), &w.floor, SQLITE_OPEN_READONLY, nullptr);

    for (const Period& p : PERIODS) {
        const std::string n = p.name;
        benchmark::RegisterBenchmark(("BareSelects/" + n).c_str(), bare_selects, p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("PaySummary/" + n).c_str(), pay_summary, p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("PageRefresh/" + n).c_str(), page_refresh, p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("SidebarBalance", sidebar_balance)->Unit(benchmark::kMillisecond)->UseRealTime();
    std::vector<std::string> periods;
    for (const Period& p : PERIODS) periods.push_back(p.name);
    RatioReporter reporter({"BareSelects", "PaySummary", "PageRefresh"}, periods);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    w.crm.reset();
    sqlite3_close(w.floor);
    return 0;
}
