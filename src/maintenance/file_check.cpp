#include "maintenance/file_check.h"

#include <sqlite3.h>

#include <QMetaObject>
#include <chrono>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "store/db.h"

namespace {

using Steady = std::chrono::steady_clock;

// A check starts again only after the writes have left the file alone this long.
constexpr auto QUIET = std::chrono::milliseconds(1500);

// When a write last had to wait for the file (steady clock ticks).
std::atomic<Steady::rep> last_write_wait{0};

// The waits of sqlite3_busy_timeout, in milliseconds, over the same total.
int busy_wait(void*, int count) {
    last_write_wait = Steady::now().time_since_epoch().count();
    static constexpr int DELAYS[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int N = int(std::size(DELAYS));
    int waited = 0;
    for (int i = 0; i < count && i < N; ++i) waited += DELAYS[i];
    if (count > N) waited += (count - N) * DELAYS[N - 1];
    if (waited >= DB::BUSY_TIMEOUT_MS) return 0;
    const int delay = std::min(count < N ? DELAYS[count] : DELAYS[N - 1], DB::BUSY_TIMEOUT_MS - waited);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return 1;
}

// The check reads when nothing else does: the window's thread and the saves go first for the
// processor and the disk.
void yield_to_the_window() {
#ifdef Q_OS_LINUX
    const auto tid = pid_t(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, id_t(tid), 10);
    constexpr int IOPRIO_WHO_PROCESS = 1, IOPRIO_CLASS_IDLE = 3, IOPRIO_CLASS_SHIFT = 13;
    (void)::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, tid, IOPRIO_CLASS_IDLE << IOPRIO_CLASS_SHIFT);
#endif
}

}  // namespace

void file_check::let_writes_through(sqlite3* conn) { sqlite3_busy_handler(conn, busy_wait, nullptr); }

FileCheck::FileCheck(const QString& path) : path_(path) {
    thread_ = std::thread([this] { run(); });
}

FileCheck::~FileCheck() {
    {
        const std::lock_guard lock(mutex_);
        cancel_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::optional<QString> FileCheck::outcome() const {
    const std::lock_guard lock(mutex_);
    return outcome_;
}

void FileCheck::when_done(QObject* context, std::function<void(const QString&)> done) {
    std::unique_lock lock(mutex_);
    if (outcome_) {
        const QString problem = *outcome_;
        lock.unlock();
        QMetaObject::invokeMethod(
            context, [done, problem] { done(problem); }, Qt::QueuedConnection);
        return;
    }
    context_ = context;
    done_ = std::move(done);
}

void FileCheck::finish(const QString& problem) {
    const std::lock_guard lock(mutex_);
    outcome_ = problem;
    if (context_ && done_)
        QMetaObject::invokeMethod(
            context_.data(), [done = done_, problem] { done(problem); }, Qt::QueuedConnection);
}

bool FileCheck::wait_for_quiet() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const Steady::time_point last{Steady::duration(last_write_wait.load())};
        const Steady::time_point until = last + QUIET;
        if (cancel_) return false;
        if (Steady::now() >= until) return true;
        wake_.wait_until(lock, until, [this] { return cancel_.load(); });
    }
}

std::optional<QString> FileCheck::check_once(sqlite3* conn) {
    // SQLite asks this every thousand steps of the check: a write that waits, or the program
    // closing, stops it within a fraction of a millisecond.
    struct Stop {
        const std::atomic<bool>* cancel;
        Steady::rep started;
    } stop{&cancel_, Steady::now().time_since_epoch().count()};
    sqlite3_progress_handler(
        conn, 1000,
        [](void* arg) -> int {
            const auto* s = static_cast<const Stop*>(arg);
            return s->cancel->load() || last_write_wait.load() >= s->started ? 1 : 0;
        },
        &stop);
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(conn, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
    QString text;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    if (rc != SQLITE_ROW) text = QString::fromUtf8(sqlite3_errmsg(conn));
    sqlite3_finalize(stmt);  // the read ends here: a waiting write goes through
    sqlite3_progress_handler(conn, 0, nullptr, nullptr);
    const int primary = rc & 0xff;
    if (primary == SQLITE_INTERRUPT || primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return std::nullopt;
    return text == QLatin1String("ok") ? QString() : text;
}

void FileCheck::run() {
    yield_to_the_window();
    sqlite3* conn = nullptr;
    const QByteArray p = path_.toUtf8();
    if (sqlite3_open_v2(p.constData(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // The start has just opened the file: one that cannot be opened again now is left to
        // the next start, which says why.
        sqlite3_close(conn);
        return;
    }
    sqlite3_extended_result_codes(conn, 1);
    sqlite3_db_config(conn, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(conn, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_busy_timeout(conn, 200);
    // The check reads every page once: a small cache of its own, the system caches the file.
    sqlite3_exec(conn, "PRAGMA cache_size = -4096", nullptr, nullptr, nullptr);
    for (;;) {
        if (!wait_for_quiet()) break;
        if (const std::optional<QString> problem = check_once(conn)) {
            finish(*problem);
            break;
        }
        if (cancel_) break;
        ++restarts_;
    }
    sqlite3_close(conn);
}
