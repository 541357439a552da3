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
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/formats.h"
#include "common/install_settings.h"
#include "common/vocab.h"
#include "maintenance/backups.h"
#include "maintenance/data_import.h"
#include "money/cash_journal.h"
#include "money/masters_pay.h"
#include "orders/order_list.h"
#include "orders/order_saver.h"
#include "store/db.h"

namespace {

// ---- What the plan writes, as a function of numbers ----

constexpr double INITIAL_STOCK = 1000000;
constexpr int STOCK_ITEMS = 3;
constexpr int IMPORT_ROWS = 40;
const QString DB_NAME = QStringLiteral("zentaro_crm.db");
const QString LOG_NAME = QStringLiteral("plan.log");

// The statuses an editor order has after each stage: intake, resave, list change, hand-over.
const QStringList STAGE_STATUS = {QString(), QStringLiteral("Новый"), QStringLiteral("Диагностика"), STATUS_READY,
                                  STATUS_ISSUED};
constexpr int LAST_STAGE = 4;

QString ticket(int n) { return QStringLiteral("CT-%1").arg(n, 5, 10, QLatin1Char('0')); }
QString import_ticket(int batch, int row) {
    return QStringLiteral("IM-%1-%2").arg(batch, 4, 10, QLatin1Char('0')).arg(row, 2, 10, QLatin1Char('0'));
}
int stock_index(int n) { return n % STOCK_ITEMS; }
double part_price(int n) { return 100 + (n % 7) * 10; }
double part_qty(int n, int stage) { return (1 + n % 2) + (stage >= 2 ? 1 : 0); }
double service_price(int n) { return 500 + (n % 11) * 5 + 0.25; }
double final_cost(int n, int stage) { return formats::round2(part_qty(n, stage) * part_price(n) + service_price(n)); }
double paid_at(int n, int stage) {
    if (stage >= 4) return final_cost(n, stage);
    return formats::round2(200 + n % 5 + (stage >= 2 ? 150.5 : 0));
}
double handover_debt(int n) { return formats::round2(final_cost(n, 3) - paid_at(n, 3)); }
double payout_amount(int i) { return formats::round2(100 + i + (i % 100) / 100.0); }
double import_cost(int batch, int row) { return formats::round2(1000 + batch * 10 + row + 0.5); }
QString import_status(int row) { return STATUS_VALUES[row % STATUS_VALUES.size()]; }

// ---- The plan's state, as the log tells it ----

struct Model {
    std::map<int, int> stages;  // ticket number -> stage reached (1..LAST_STAGE)
    std::vector<int> payouts;   // payout numbers
    std::set<int> imports;      // import batch numbers
    bool operator==(const Model&) const = default;
};

struct Step {
    std::string kind;
    int number = 0;
};

struct Replay {
    Model model;
    std::map<int, Model> backups;  // backup number -> the state it holds
    std::optional<Step> in_flight;
    int steps = 0;

    void apply(const Step& s) {
        if (s.kind == "intake")
            model.stages[s.number] = 1;
        else if (s.kind == "resave" || s.kind == "status" || s.kind == "handover")
            ++model.stages[s.number];
        else if (s.kind == "payout")
            model.payouts.push_back(s.number);
        else if (s.kind == "import")
            model.imports.insert(s.number);
        else if (s.kind == "backup")
            backups[s.number] = model;
        else if (s.kind == "restore")
            model = backups.at(s.number);
        ++steps;
    }
};

Replay read_log(const QString& path) {
    Replay r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return r;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QList<QByteArray> parts = raw.trimmed().split(' ');
        if (parts.value(0) == "B" && parts.size() == 3) {
            r.in_flight = Step{parts[1].toStdString(), parts[2].toInt()};
        } else if (parts.value(0) == "D" && r.in_flight) {
            r.apply(*r.in_flight);
            r.in_flight.reset();
        }
    }
    return r;
}

// ---- The driver ----

class Driver {
public:
    explicit Driver(const QString& dir)
        : dir_(dir), db_(QDir(dir).filePath(DB_NAME), InstallSettings::from_build(), clock_) {
        log_fd_ = ::open(QFile::encodeName(QDir(dir).filePath(LOG_NAME)).constData(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        if (log_fd_ < 0) throw std::runtime_error("cannot write plan.log");
        admin_ = *db_.one("SELECT * FROM users WHERE username = 'admin'");
        master_ = db_.exec(
                         "INSERT INTO users(full_name, username, role, password_salt, password_hash, active, "
                         "created_at) VALUES('Мастер Проб', 'trial_master', 'master', '', '', 1, ?)",
                         {now_str(clock_)})
                      .last_insert_id;
        for (int k = 0; k < STOCK_ITEMS; ++k)
            stock_.push_back(db_.exec("INSERT INTO inventory(name, qty, purchase_price, sale_price, updated_at) "
                                      "VALUES(?, ?, 50, 100, ?)",
                                      {QStringLiteral("Деталь %1").arg(k), INITIAL_STOCK, now_str(clock_)})
                                 .last_insert_id);
        QDir(dir).mkpath(QStringLiteral("copies"));
    }

    // Runs the plan; without a limit until the process is killed.
    void run(int max_steps) {
        say("ready");
        int next_ticket = 1, next_payout = 1, next_import = 1, next_backup = 1;
        std::optional<int> last_backup;
        for (int round = 1; max_steps <= 0 || replay_.steps < max_steps; ++round) {
            step({"intake", next_ticket++});
            // Every order in progress moves on by one stage, oldest first.
            std::vector<std::pair<int, int>> moving(replay_.model.stages.begin(), replay_.model.stages.end());
            for (const auto& [n, stage] : moving) {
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
            if (round % 5 == 4 && last_backup) step({"restore", *last_backup});
        }
    }

private:
    void say(const char* line) {
        const std::string s = std::string(line) + "\n";
        if (::write(log_fd_, s.data(), s.size()) != ssize_t(s.size())) throw std::runtime_error("log write failed");
    }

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
            MastersPay::add_payout(db_, clock_, admin_.integer(u"id"), master_, payout_amount(n));
            return;
        }
        if (s.kind == "backup") return backup(n);
        if (s.kind == "restore") return restore(n);
        if (s.kind == "import") return import(n);
        throw std::runtime_error("unknown step " + s.kind);
    }

    qint64 repair_id(int n) {
        return db_.scalar("SELECT id FROM repairs WHERE ticket_no = ?", {ticket(n)}).toLongLong();
    }

    // The editor's save: a new order at stage 1, the same order reopened and changed at stage 2.
    void save(int n, int stage) {
        OrderForm f;
        if (stage > 1) {
            const qint64 id = repair_id(n);
            f.repair_id = id;
            f.loaded = *db_.one("SELECT * FROM repairs WHERE id = ?", {id});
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
        const SaveResult r = OrderSaver(db_, clock_, admin_).save(f, {});
        if (!r.ok()) throw std::runtime_error("save refused: " + r.message.toStdString());
    }

    void change(int n, const QString& status) {
        const auto r = OrderList::change_status(db_, clock_, admin_.integer(u"id"), repair_id(n), status,
                                                QStringLiteral("Быстрая смена статуса из списка"),
                                                [](const HandoverInfo&) { return QStringLiteral("Наличные"); });
        if (r != OrderList::StatusChange::Changed) throw std::runtime_error("status change refused");
    }

    QString copy_path(int n) const { return QDir(dir_).filePath(QStringLiteral("copies/copy_%1.db").arg(n)); }

    Backups backups() { return Backups(db_, dir_, clock_, InstallSettings::from_build()); }
    void backup(int n) { backups().backup_to(copy_path(n)); }
    void restore(int n) {
        Backups b = backups();
        b.replace_live(b.stage_restore(copy_path(n)));
        b.discard_staging();
    }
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
        Backups(db_, dir_, clock_, InstallSettings::from_build()).recovery_snapshot();
        data_import::import_orders(db_, read.rows, admin_.integer(u"id"), now_str(clock_));
    }

    QString dir_;
    SystemClock clock_;
    DB db_;
    int log_fd_ = -1;
    UserRecord admin_;
    qint64 master_ = 0;
    std::vector<qint64> stock_;
    Replay replay_;
};

// ---- The checker ----

class Checker {
public:
    explicit Checker(DB& db) : db_(db) {}

    // The faults of the file against one state of the plan; empty when it matches.
    QStringList faults(const Model& m) {
        QStringList out;
        const auto fault = [&out](const QString& text) { out << text; };

        std::map<QString, int> expected;  // ticket -> stage
        for (const auto& [n, stage] : m.stages) expected[ticket(n)] = stage;
        std::set<QString> seen;
        for (const Row& r : db_.all("SELECT * FROM repairs WHERE ticket_no LIKE 'CT-%' ORDER BY id")) {
            const QString t = r.text(u"ticket_no");
            seen.insert(t);
            const auto it = expected.find(t);
            if (it == expected.end()) {
                fault(t + QStringLiteral(": order the plan never wrote"));
                continue;
            }
            check_order(r, t.mid(3).toInt(), it->second, fault);
        }
        for (const auto& [t, stage] : expected)
            if (!seen.count(t)) fault(t + QStringLiteral(": order missing"));

        // Imports: a batch is all there or not at all.
        std::map<int, int> rows_of_batch;
        for (const Row& r : db_.all("SELECT ticket_no, final_cost, status FROM repairs WHERE ticket_no LIKE 'IM-%'")) {
            const QString t = r.text(u"ticket_no");
            const int batch = t.mid(3, 4).toInt(), row = t.mid(8).toInt();
            ++rows_of_batch[batch];
            if (formats::kopecks(r.real(u"final_cost")) != formats::kopecks(import_cost(batch, row)) ||
                r.text(u"status") != import_status(row))
                fault(t + QStringLiteral(": imported row differs from its file"));
        }
        // An import writes no status history.
        if (db_.scalar("SELECT COUNT(*) FROM status_history h JOIN repairs r ON r.id = h.repair_id "
                       "WHERE r.ticket_no LIKE 'IM-%'")
                .toLongLong() != 0)
            fault(QStringLiteral("imported orders with a status history"));
        for (const auto& [batch, rows] : rows_of_batch)
            if (!m.imports.count(batch) || rows != IMPORT_ROWS)
                fault(QStringLiteral("import %1: %2 of %3 rows").arg(batch).arg(rows).arg(IMPORT_ROWS));
        for (const int batch : m.imports)
            if (!rows_of_batch.count(batch)) fault(QStringLiteral("import %1 missing").arg(batch));

        // Payouts: exactly the plan's, each with its cash expense.
        std::multiset<qint64> want, have, cash;
        for (const int i : m.payouts) want.insert(formats::kopecks(payout_amount(i)));
        for (const Row& r : db_.all("SELECT amount FROM master_payouts"))
            have.insert(formats::kopecks(r.real(u"amount")));
        for (const Row& r : db_.all("SELECT amount FROM cash WHERE kind = ? AND category = ? AND repair_id IS NULL",
                                    {CASH_EXPENSE, CASH_CATEGORY_PAYOUT}))
            cash.insert(formats::kopecks(r.real(u"amount")));
        if (have != want) fault(QStringLiteral("payouts: %1 stored, %2 made").arg(have.size()).arg(want.size()));
        if (cash != have) fault(QStringLiteral("payouts without their cash row (or cash rows without a payout)"));

        // Stock: initial + its moves = initial - what the order lines hold.
        for (const Row& r : db_.all("SELECT id, qty FROM inventory")) {
            const double moves =
                db_.scalar("SELECT TOTAL(qty_change) FROM inventory_moves WHERE inventory_id = ?", {r[u"id"]})
                    .toDouble();
            const double held =
                db_.scalar("SELECT TOTAL(qty) FROM repair_items WHERE item_type = 'part' AND source_id = ?", {r[u"id"]})
                    .toDouble();
            const double qty = r.real(u"qty");
            if (std::fabs(qty - (INITIAL_STOCK + moves)) > 1e-6 || std::fabs(qty + held - INITIAL_STOCK) > 1e-6)
                fault(QStringLiteral("stock %1: %2, moves %3, held by lines %4")
                          .arg(r.integer(u"id"))
                          .arg(qty)
                          .arg(moves)
                          .arg(held));
        }
        return out;
    }

private:
    template <class Fault>
    void check_order(const Row& r, int n, int stage, const Fault& fault) {
        const QString t = ticket(n);
        const qint64 id = r.integer(u"id");
        if (r.text(u"status") != STAGE_STATUS[stage])
            fault(t + QStringLiteral(": status %1 at stage %2").arg(r.text(u"status")).arg(stage));
        if (formats::kopecks(r.real(u"final_cost")) != formats::kopecks(final_cost(n, stage)) ||
            formats::kopecks(r.real(u"paid_amount")) != formats::kopecks(paid_at(n, stage)))
            fault(t + QStringLiteral(": amounts %1 / %2 at stage %3")
                          .arg(r.real(u"final_cost"))
                          .arg(r.real(u"paid_amount"))
                          .arg(stage));
        if (r.text(u"model") != QStringLiteral("Модель %1").arg(n)) fault(t + QStringLiteral(": another order's text"));

        // Lines.
        const auto lines =
            db_.all("SELECT item_type, qty, unit_price FROM repair_items WHERE repair_id = ? ORDER BY id", {id});
        bool lines_ok = lines.size() == 2;
        for (const Row& l : lines) {
            if (l.text(u"item_type") == QLatin1String("part"))
                lines_ok = lines_ok && l.real(u"qty") == part_qty(n, stage) && l.real(u"unit_price") == part_price(n);
            else
                lines_ok = lines_ok && l.real(u"unit_price") == service_price(n);
        }
        if (!lines_ok) fault(t + QStringLiteral(": lines differ at stage %1").arg(stage));

        // Status history: '' -> "Новый", unbroken, ending at the order's status.
        QString previous;
        int rows = 0;
        for (const Row& h :
             db_.all("SELECT old_status, new_status FROM status_history WHERE repair_id = ? ORDER BY id", {id})) {
            if (h.text(u"old_status") != previous || (rows == 0 && h.text(u"new_status") != STAGE_STATUS[1]))
                fault(t + QStringLiteral(": status history broken at %1 → %2")
                              .arg(h.text(u"old_status"), h.text(u"new_status")));
            previous = h.text(u"new_status");
            ++rows;
        }
        if (rows != stage || previous != r.text(u"status"))
            fault(t + QStringLiteral(": %1 status history rows ending at «%2»").arg(rows).arg(previous));

        // Hand-over: its cash rows sum to the paid raise.
        const double cash = db_.scalar("SELECT TOTAL(amount) FROM cash WHERE repair_id = ?", {id}).toDouble();
        const double raise = stage >= LAST_STAGE ? handover_debt(n) : 0;
        if (formats::kopecks(cash) != formats::kopecks(raise))
            fault(t + QStringLiteral(": cash %1 for a paid raise of %2").arg(cash).arg(raise));
    }

    DB& db_;
};

QStringList pragma_rows(sqlite3* db, const char* sql) {
    QStringList rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return {QStringLiteral("cannot run %1: %2").arg(QString::fromUtf8(sql), QString::fromUtf8(sqlite3_errmsg(db)))};
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList cells;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        rows << cells.join(QLatin1Char('|'));
    }
    if (rc != SQLITE_DONE)
        rows << QStringLiteral("%1: %2").arg(QString::fromUtf8(sql), QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_finalize(st);
    return rows;
}

int check(const QString& dir) {
    const QString path = QDir(dir).filePath(DB_NAME);
    const QFileInfo journal(path + QStringLiteral("-journal"));
    const bool hot = journal.exists() && journal.size() > 0;
    const Replay replay = read_log(QDir(dir).filePath(LOG_NAME));
    QStringList faults;

    // A plain connection first, as the program's next start would open it: a hot journal is
    // rolled back here, then the file must be whole.
    {
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            faults << QStringLiteral("cannot open: ") + QString::fromUtf8(sqlite3_errmsg(raw));
        } else {
            const QStringList integrity = pragma_rows(raw, "PRAGMA integrity_check");
            if (integrity != QStringList{QStringLiteral("ok")})
                faults << QStringLiteral("integrity_check: ") + integrity.join(QLatin1String("; "));
            const QStringList fk = pragma_rows(raw, "PRAGMA foreign_key_check");
            if (!fk.isEmpty()) faults << QStringLiteral("foreign_key_check: ") + fk.join(QLatin1String("; "));
        }
        sqlite3_close(raw);
    }

    if (faults.isEmpty()) {
        try {
            SystemClock clock;
            DB db(path, InstallSettings::from_build(), clock);
            Checker checker(db);
            // The step in flight either committed or did not; the file must be one of the two.
            std::vector<Model> candidates{replay.model};
            if (replay.in_flight) {
                Replay after = replay;
                after.apply(*replay.in_flight);
                if (!(after.model == replay.model)) candidates.push_back(after.model);
            }
            QStringList best;
            bool matched = false;
            for (const Model& m : candidates) {
                const QStringList f = checker.faults(m);
                if (f.isEmpty()) {
                    matched = true;
                    break;
                }
                if (best.isEmpty() || f.size() < best.size()) best = f;
            }
            if (!matched) faults << best;
        } catch (const DbError& e) {
            faults << QStringLiteral("open: ") + e.message();
        } catch (const std::exception& e) {
            faults << QStringLiteral("check: ") + QString::fromUtf8(e.what());
        }
    }

    QTextStream out(stdout);
    out << "path=" << (replay.in_flight ? QString::fromStdString(replay.in_flight->kind) : QStringLiteral("between"))
        << " steps=" << replay.steps << " hot=" << (hot ? 1 : 0) << " violations=" << faults.size() << Qt::endl;
    QTextStream err(stderr);
    for (const QString& f : faults) err << "  " << f << Qt::endl;
    return faults.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("run")) {
        int steps = 0;
        const qsizetype at = args.indexOf(QStringLiteral("--steps"));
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
    if (args.size() >= 3 && args[1] == QLatin1String("check")) return check(args[2]);
    std::fprintf(stderr, "usage: zentaro_crash_trial run DIR [--steps N] | check DIR\n");
    return 2;
}
