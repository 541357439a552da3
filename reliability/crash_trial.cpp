// Crash trials: `run` works through a fixed plan with the program's own logic classes until it is
// killed; `check` opens what the kill left and verifies it against the plan's log.
//
//   zentaro_crash_trial run DIR [--steps N]   plan in DIR/zentaro_crm.db, log in DIR/plan.log
//   zentaro_crash_trial check DIR             one line "path=... hot=0|1 violations=N"; exit 1 on any
//
// Every order's content follows from its ticket number, so the checker knows what each order
// must hold at each stage. Before a step the log gets "B <kind> <number>", after its commit "D";
// the step in flight at the kill may have committed or not, and the file must match one of the two.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/startup.h"
#include "common/clock.h"
#include "common/formats.h"
#include "common/install_settings.h"
#include "common/vocab.h"
#include "crash_plan.h"
#include "maintenance/backups.h"
#include "maintenance/data_import.h"
#include "maintenance/startup_recovery.h"
#include "money/cash_journal.h"
#include "money/masters_pay.h"
#include "orders/order_list.h"
#include "orders/order_saver.h"
#include "store/db.h"

using namespace crash_plan;

namespace {

// ---- The driver ----

class Driver {
public:
    // Sets up all that the steps rely on: the database, an emptied log, the acting user, a master,
    // the stock and the foreign journal. The database takes clock_, which is why clock_ is
    // declared above db_.
    explicit Driver(const QString& dir)
        : dir_(dir), db_(std::make_unique<DB>(QDir(dir).filePath(DB_NAME), InstallSettings::from_build(), clock_)) {
        log_fd_ = ::open(QFile::encodeName(QDir(dir).filePath(LOG_NAME)).constData(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        if (log_fd_ < 0) throw std::runtime_error("cannot write plan.log");
        admin_ = *db_->one("SELECT * FROM users WHERE username = 'admin'");
        master_ = db_->exec(
                         "INSERT INTO users(full_name, username, role, password_salt, password_hash, active, "
                         "created_at) VALUES('Мастер Проб', 'trial_master', 'master', '', '', 1, ?)",
                         {now_str(clock_)})
                      .last_insert_id;
        for (int k = 0; k < STOCK_ITEMS; ++k)
            stock_.push_back(db_->exec("INSERT INTO inventory(name, qty, purchase_price, sale_price, updated_at) "
                                       "VALUES(?, ?, 50, 100, ?)",
                                       {QStringLiteral("Деталь %1").arg(k), INITIAL_STOCK, now_str(clock_)})
                                 .last_insert_id);
        QDir(dir).mkpath(QStringLiteral("copies"));
        // Must follow the inserts above: the half-done transaction it records updates the
        // inventory rows.
        write_foreign_journal();
    }

    // Runs the plan; without a limit until the process is killed.
    void run(int max_steps) {
        // Tells that setup is over. read_log passes over this line, since it starts with neither B
        // nor D.
        say("ready");
        int next_ticket = 1, next_payout = 1, next_import = 1, next_backup = 1;
        std::optional<int> last_backup;
        // The limit is tested between rounds only, so a run can go past it: with a limit of 1,
        // round 1 still does its intake and its payout, two steps. The numbers never go back after
        // a restore, so a ticket lost with it is not used again.
        for (int round = 1; max_steps <= 0 || replay_.steps < max_steps; ++round) {
            step({"intake", next_ticket++});
            // Every order in progress moves on by one stage, oldest first.
            std::vector<std::pair<int, int>> moving(replay_.model.stages.begin(), replay_.model.stages.end());
            for (const auto& [n, stage] : moving) {
                // The order taken in this round waits for the next one; without this test it would
                // be resaved at once. Orders at stage 4 are finished.
                if (stage >= LAST_STAGE || n == next_ticket - 1) continue;
                static const char* NEXT[] = {"", "resave", "status", "handover"};
                step({NEXT[stage], n});
            }
            step({"payout", next_payout++});
            if (round % 4 == 0) step({"import", next_import++});
            if (round % 5 == 2) {
                step({"backup", next_backup});
                last_backup = next_backup++;
            }
            // Round 4 goes back to copy 1, made in round 2: orders 3 and 4, the payouts of rounds
            // 3 and 4 and import 1 leave the model, and orders 1 and 2 return to stages 2 and 1.
            if (round % 5 == 4 && last_backup) step({"restore", *last_backup});
            // Rounds 8, 18 and 28 use copies 2, 4 and 6, which backup() has turned into
            // write-ahead-log files.
            if (round % 10 == 8 && last_backup) step({"foreign_start", *last_backup});
        }
    }

private:
    // Writes the line and its newline in one unbuffered call, so a line already said is with the
    // system and outlives a kill of the process. A short write counts as a failure.
    void say(const char* line) {
        const std::string s = std::string(line) + "\n";
        if (::write(log_fd_, s.data(), s.size()) != ssize_t(s.size())) throw std::runtime_error("log write failed");
    }

    // B comes before any change and D after perform() has returned, so a kill in between leaves
    // the step in flight in the log. The model moves on by the same apply() that read_log uses. If
    // perform() throws, both D and the model's change are left out.
    void step(const Step& s) {
        say(("B " + s.kind + " " + std::to_string(s.number)).c_str());
        perform(s);
        say("D");
        replay_.apply(s);
    }

    void perform(const Step& s) {
        const int n = s.number;
        if (s.kind == "intake") return save(n, 1);
        if (s.kind == "resave") return save(n, 2);
        if (s.kind == "status") return change(n, STATUS_READY);
        if (s.kind == "handover") return change(n, STATUS_ISSUED);
        if (s.kind == "payout") {
            MastersPay::add_payout(*db_, clock_, admin_.integer(u"id"), master_, payout_amount(n));
            return;
        }
        if (s.kind == "backup") return backup(n);
        if (s.kind == "restore") return restore(n);
        if (s.kind == "foreign_start") return foreign_start(n);
        if (s.kind == "import") return import(n);
        throw std::runtime_error("unknown step " + s.kind);
    }

    // Looked up by ticket at each use and not kept, because a restore replaces the rows. Order 12
    // is found as CT-00012.
    qint64 repair_id(int n) {
        return db_->scalar("SELECT id FROM repairs WHERE ticket_no = ?", {ticket(n)}).toLongLong();
    }

    // The editor's save: a new order at stage 1, the same order reopened and changed at stage 2.
    void save(int n, int stage) {
        OrderForm f;
        // Stage 2 changes a stored order, so the form carries its id, the row as loaded and its
        // customer. A stage 1 form leaves all three at their defaults.
        if (stage > 1) {
            const qint64 id = repair_id(n);
            f.repair_id = id;
            f.loaded = *db_->one("SELECT * FROM repairs WHERE id = ?", {id});
            f.selected_customer_id = f.loaded.integer(u"customer_id");
        }
        f.ticket_no = ticket(n);
        f.received_at = date_str(clock_);
        f.customer_name = QStringLiteral("Клиент %1").arg(n % 13);
        f.customer_phone = QStringLiteral("+7 900 000-%1").arg(n % 13, 2, 10, QLatin1Char('0'));
        f.device_type = QStringLiteral("Телефон");
        f.brand = QStringLiteral("Марка %1").arg(n % 5);
        f.model = QStringLiteral("Модель %1").arg(n);
        f.issue = QStringLiteral("Неисправность %1").arg(n);
        f.status = STAGE_STATUS[stage];
        f.priority = QStringLiteral("Обычный");
        f.master_id = master_;
        f.estimated_cost = QStringLiteral("0");
        f.gross = QStringLiteral("0");
        f.discount = QStringLiteral("0");
        f.warranty_days = QStringLiteral("30");
        // Order 1 has paid 201 at intake and 351.5 after the resave; the other 483.75 of its final
        // cost of 835.25 is due at hand-over.
        f.paid_amount = formats::shortest(paid_at(n, stage));
        f.payment_method = QStringLiteral("Наличные");
        EditorLine part;
        part.item_type = QStringLiteral("part");
        part.source_id = stock_[stock_index(n)];
        part.name = QStringLiteral("Деталь %1").arg(stock_index(n));
        part.qty = part_qty(n, stage);
        part.unit_price = part_price(n);
        EditorLine service;
        service.item_type = QStringLiteral("service");
        service.name = QStringLiteral("Работа %1").arg(n);
        service.unit_price = service_price(n);
        service.master_id = master_;
        service.master_pay = 100;
        f.lines = {part, service};
        const SaveResult r = OrderSaver(*db_, clock_, admin_).save(f, {});
        if (!r.ok()) throw std::runtime_error("save refused: " + r.message.toStdString());
    }

    void change(int n, const QString& status) {
        const auto r = OrderList::change_status(*db_, clock_, admin_.integer(u"id"), repair_id(n), status,
                                                QStringLiteral("Быстрая смена статуса из списка"),
                                                [](const HandoverInfo&) { return QStringLiteral("Наличные"); });
        if (r != OrderList::StatusChange::Changed) throw std::runtime_error("status change refused");
    }

    QString copy_path(int n) const { return QDir(dir_).filePath(QStringLiteral("copies/copy_%1.db").arg(n)); }

    Backups backups() { return Backups(*db_, dir_, clock_, InstallSettings::from_build()); }
    // Every other copy is turned into a write-ahead-log file, as another tool might leave it.
    void backup(int n) {
        backups().backup_to(copy_path(n));
        // The journal mode is stored in the database file, so it stays after run_on() has closed
        // the copy.
        if (n % 2 == 0) run_on(copy_path(n), "PRAGMA journal_mode=WAL; PRAGMA user_version = 1;");
    }
    static void run_on(const QString& path, const char* sql) {
        sqlite3* raw = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &raw);
        const int rc = sqlite3_exec(raw, sql, nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        if (rc != SQLITE_OK) throw std::runtime_error("cannot change a copy");
    }
    // The journal of a writer stopped halfway in another database, kept for foreign_start.
    void write_foreign_journal() {
        const QString other = QDir(dir_).filePath(QStringLiteral("other.db"));
        Backups(*db_, dir_, clock_, InstallSettings::from_build()).backup_to(other);
        sqlite3* w = nullptr;
        sqlite3_open(QFile::encodeName(other).constData(), &w);
        // With a cache of one page SQLite has to write changed pages to the file before the
        // commit, and for that the journal must be on disk first. The 3000 bytes added to each
        // name spread the change over more pages.
        sqlite3_exec(w,
                     "PRAGMA cache_size = 1; BEGIN; UPDATE inventory SET qty = qty - 1, name = name || zeroblob(3000);"
                     "DELETE FROM users WHERE id > 1;",
                     nullptr, nullptr, nullptr);
        // QFile::copy does not overwrite, so an old file goes first. The copy is taken while the
        // transaction is open, because the rollback below removes the journal.
        QFile::remove(QDir(dir_).filePath(FOREIGN_JOURNAL));
        QFile::copy(other + QStringLiteral("-journal"), QDir(dir_).filePath(FOREIGN_JOURNAL));
        sqlite3_exec(w, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(w);
        QFile::remove(other);
    }
    // A person puts a copy over the closed database file and leaves another file's journal beside
    // it; the next start sets both aside, and the person restores the copy set aside.
    void foreign_start(int n) {
        // Read first, as the next line destroys db_. The connection has to be closed before its
        // file is replaced.
        const QString live = db_->path();
        db_.reset();
        // Copies to a file beside the target, then renames it over the target, so a kill never
        // leaves half a file under the final name.
        const auto put = [](const QString& from, const QString& to) {
            QFile::remove(to + QStringLiteral(".tmp"));
            if (!QFile::copy(from, to + QStringLiteral(".tmp")) ||
                std::rename(QFile::encodeName(to + QStringLiteral(".tmp")).constData(),
                            QFile::encodeName(to).constData()))
                throw std::runtime_error("cannot put a file in place");
        };
        // The database goes in before the journal. A kill between the two leaves the plain copy,
        // which is the state after this step; the other way round, the foreign journal would lie
        // beside the plan's own database.
        put(copy_path(n), live);
        put(QDir(dir_).filePath(FOREIGN_JOURNAL), live + QStringLiteral("-journal"));
        const InstallSettings settings = InstallSettings::from_build();
        startup_recovery::remove_leftovers(dir_);
        // Has to run before anything opens the live path: SQLite would play a hot journal back
        // into whatever database lies beside it.
        const auto aside = startup_recovery::set_aside_hot_journal(dir_, live, clock_.now());
        if (!aside) throw std::runtime_error("the journal was not set aside");
        open_database(live, settings, clock_);
        startup_recovery::restore_at_start(dir_, live, aside->database, settings, clock_);
        db_ = std::make_unique<DB>(live, settings, clock_);
    }
    void restore(int n) {
        Backups b = backups();
        b.replace_live(b.stage_restore(copy_path(n)));
        b.discard_staging();
    }
    // The batch is one step and the model keeps just its number, so the two states accepted after
    // a kill have all 40 rows or none. Row 7 of batch 3 is IM-0003-07 with a cost of 1037.5.
    void import(int batch) {
        QStringList header = data_import::HEADERS;
        QByteArray csv;
        data_import::append_csv_record(csv, header);
        for (int row = 1; row <= IMPORT_ROWS; ++row)
            data_import::append_csv_record(
                csv, {import_ticket(batch, row), QStringLiteral("2026-12-01 10:00:00"),
                      QStringLiteral("Клиент импорта %1").arg(row % 7), QStringLiteral("+7 911 %1").arg(row % 7),
                      QStringLiteral("Ноутбук"), QStringLiteral("Марка"), QStringLiteral("Модель %1").arg(row),
                      QStringLiteral("Из файла %1").arg(batch), import_status(row),
                      formats::shortest(import_cost(batch, row))});
        const QString path = QDir(dir_).filePath(QStringLiteral("import.csv"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(csv) != csv.size())
            throw std::runtime_error("cannot write import.csv");
        f.close();
        const auto read = data_import::read_orders(path, STATUS_VALUES);
        if (!read.errors.isEmpty() || read.rows.size() != IMPORT_ROWS) throw std::runtime_error("import file refused");
        Backups(*db_, dir_, clock_, InstallSettings::from_build()).recovery_snapshot();
        data_import::import_orders(*db_, read.rows, admin_.integer(u"id"), now_str(clock_));
    }

    QString dir_;
    SystemClock clock_;
    std::unique_ptr<DB> db_;
    int log_fd_ = -1;
    UserRecord admin_;
    // This id and those in stock_ stay valid after a restore, since each numbered copy is made
    // after the constructor has inserted these rows.
    qint64 master_ = 0;
    std::vector<qint64> stock_;
    Replay replay_;
};

}  // namespace

// Exits with 0 when a step limit was reached and with 2 for a wrong call or a failed run; a check
// passes on its own code.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("run")) {
        int steps = 0;
        const qsizetype at = args.indexOf(QStringLiteral("--steps"));
        // A number that cannot be read gives 0, which run() takes as no limit.
        if (at > 0 && at + 1 < args.size()) steps = args[at + 1].toInt();
        try {
            QDir().mkpath(args[2]);
            Driver(args[2]).run(steps);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "run: %s\n", e.what());
            return 2;
        } catch (...) {
            std::fprintf(stderr, "run: failed\n");
            return 2;
        }
        return 0;
    }
    if (args.size() >= 3 && args[1] == QLatin1String("check")) return crash_plan::check(args[2]);
    std::fprintf(stderr, "usage: zentaro_crash_trial run DIR [--steps N] | check DIR\n");
    return 2;
}
