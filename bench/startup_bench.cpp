// What a person waits for at the start, on the demo database, beside a bare Qt dialog:
//
//   BareDialog        a plain dialog with two fields and a button built, shown and painted: the floor
//   StartToLogin      the start up to the login window painted: the hot-journal look, the opening
//                     (schema routine, the search tables' and running totals' comparisons, write
//                     probe) and the login window built, shown and painted
//   SignIn            the sign-in click to the main window painted, the search copy not yet read,
//                     the whole-file check reading on its thread meanwhile (/2: warm, no check)
//   QuickCheck        PRAGMA quick_check on the calling thread: what the start did before the login
//                     window until the check moved to a thread of its own (FileCheck)
//   WholeFileCheck    the check on its thread, from its start to its outcome
//
// Each runs warm (/0) and cold (/1): before every cold round the database file is dropped from the system's file
// cache (posix_fadvise DONTNEED), as after a reboot. The database is the file named by
// ZENTARO_DEMO_DB, written first when it does not exist.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <cstdio>

#include "app/crm_window.h"
#include "app/login_window.h"
#include "app/startup.h"
#include "app/startup_restore_dialog.h"
#include "bench_seams.h"
#include "common/clock.h"
#include "common/install_settings.h"
#include "demo_data.h"
#include "maintenance/file_check.h"
#include "store/db.h"
#include "store/search_index.h"

namespace {

QString demo_path;

// Drops the file's pages from the system's cache: the next read comes from the disk.
void evict(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

bool cold(const benchmark::State& state) { return state.range(0) != 0; }

void paint(QWidget& w) {
    w.show();
    w.repaint();
    QApplication::processEvents();
}

void bare_dialog(benchmark::State& state) {
    for (auto _ : state) {
        QDialog d;
        d.setWindowTitle(QStringLiteral("Zentaro CRM"));
        d.resize(460, 520);
        auto* col = new QVBoxLayout(&d);
        col->addWidget(new QLineEdit(&d));
        col->addWidget(new QLineEdit(&d));
        col->addWidget(new QPushButton(QStringLiteral("Войти"), &d));
        paint(d);
    }
}

void start_to_login(benchmark::State& state) {
    SilentPrompter prompter;
    SystemClock clock;
    const InstallSettings settings = InstallSettings::from_build();
    QTemporaryDir data_dir;
    for (auto _ : state) {
        if (cold(state)) {
            state.PauseTiming();
            evict(demo_path);
            state.ResumeTiming();
        }
        std::unique_ptr<DB> db = open_for_start(data_dir.path(), demo_path, settings, clock, prompter);
        if (!db) {
            state.SkipWithError("the start stopped");
            break;
        }
        Login login(*db, prompter, settings);
        paint(login);
        state.PauseTiming();
        login.close();
        db.reset();
        state.ResumeTiming();
    }
}

void sign_in(benchmark::State& state) {
    SilentPrompter prompter;
    NoDesktop desktop;
    SystemClock clock;
    const InstallSettings settings = InstallSettings::from_build();
    QTemporaryDir data_dir;
    const AppServices services{prompter, desktop, clock, data_dir.path(), settings};
    std::unique_ptr<DB> db = open_for_start(data_dir.path(), demo_path, settings, clock, prompter);
    if (!db) {
        state.SkipWithError("the start stopped");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        db->search_mirror().invalidate();
        if (cold(state)) evict(demo_path);
        auto check = state.range(0) == 2 ? nullptr : std::make_unique<FileCheck>(demo_path);
        Login login(*db, prompter, settings);
        paint(login);
        login.login_field()->setText(QStringLiteral("admin"));
        login.password_field()->setText(settings.initial_admin_password);
        state.ResumeTiming();
        login.login();
        if (!login.signed_in()) {
            state.SkipWithError("sign-in refused");
            break;
        }
        auto crm = std::make_unique<CRM>(*db, *login.signed_in(), services);
        paint(*crm);
        state.PauseTiming();
        crm.reset();
        check.reset();
        state.ResumeTiming();
    }
}

void quick_check_bench(benchmark::State& state) {
    SystemClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        DB db(demo_path, InstallSettings::from_build(), clock);
        if (cold(state)) evict(demo_path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(quick_check(db));
    }
}

void whole_file_check(benchmark::State& state) {
    for (auto _ : state) {
        if (cold(state)) {
            state.PauseTiming();
            evict(demo_path);
            state.ResumeTiming();
        }
        FileCheck check(demo_path);
        while (!check.outcome()) QThread::msleep(1);
        if (!check.outcome()->isEmpty()) state.SkipWithError(check.outcome()->toUtf8().constData());
    }
}

// Argument 0: the file in the system's cache; 1: cold.
void add(const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    demo_path = bench_demo_database();
    std::printf("file size: %lld bytes\n", static_cast<long long>(QFile(demo_path).size()));
    benchmark::RegisterBenchmark("BareDialog", bare_dialog)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    add("StartToLogin", start_to_login);
    add("SignIn", sign_in);
    benchmark::RegisterBenchmark("SignIn", sign_in)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    add("QuickCheck", quick_check_bench);
    add("WholeFileCheck", whole_file_check);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
