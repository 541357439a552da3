// The crash trials' checker: opens what a kill left, as the program's next start would, and
// verifies it against the plan's log.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "common/clock.h"
#include "common/formats.h"
#include "common/install_settings.h"
#include "common/vocab.h"
#include "crash_plan.h"
#include "maintenance/startup_recovery.h"
#include "money/cash_journal.h"
#include "store/db.h"

namespace crash_plan {
namespace {

// ---- The checker ----

class Checker {
public:
    // The connection is borrowed, so it must outlive the checker; inspect() declares the DB first
    // and the checker after it.
    explicit Checker(DB& db) : db_(db) {}

    // The faults of the file against one state of the plan; empty when it matches.
    QStringList faults(const Model& m) {
        // Each mismatch adds one line and checking goes on, so the length of the list tells how
        // far the file is from this state. inspect() relies on that to choose between two states.
        QStringList out;
        const auto fault = [&out](const QString& text) { out << text; };

        std::map<QString, int> expected;  // ticket -> stage
        // The plan's numbers become ticket texts once here, so the rows below are matched by the
        // text as stored.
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
            // The number is the ticket's text after its three-character prefix. It is read only
            // after the ticket was found among the expected ones, so a foreign ticket never
            // reaches check_order().
            check_order(r, t.mid(3).toInt(), it->second, fault);
        }
        // The loop over the rows catches orders too many; this one catches orders that are absent,
        // which no row would reveal.
        for (const auto& [t, stage] : expected)
            if (!seen.count(t)) fault(t + QStringLiteral(": order missing"));

        // Imports: a batch is all there or not at all.
        std::map<int, int> rows_of_batch;
        for (const Row& r : db_.all("SELECT ticket_no, final_cost, status FROM repairs WHERE ticket_no LIKE 'IM-%'")) {
            const QString t = r.text(u"ticket_no");
            // Four characters from position 3 are the batch, position 7 is skipped, the rest is
            // the row: IM-0007-12 gives batch 7, row 12.
            const int batch = t.mid(3, 4).toInt(), row = t.mid(8).toInt();
            ++rows_of_batch[batch];
            // Sums are compared as whole kopecks, so a rounding difference in the stored doubles
            // is not taken for a changed amount.
            if (formats::kopecks(r.real(u"final_cost")) != formats::kopecks(import_cost(batch, row)) ||
                r.text(u"status") != import_status(row))
                fault(t + QStringLiteral(": imported row differs from its file"));
        }
        // An import writes no status history.
        if (db_.scalar("SELECT COUNT(*) FROM status_history h JOIN repairs r ON r.id = h.repair_id "
                       "WHERE r.ticket_no LIKE 'IM-%'")
                .toLongLong() != 0)
            fault(QStringLiteral("imported orders with a status history"));
        // Judges the batches that have rows: one the plan does not hold is a fault even when full,
        // and one it holds must have exactly IMPORT_ROWS rows. A batch with no rows has no entry
        // here and is caught by the next loop.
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
        // Rows tied to an order are left out here; check_order() sums those by order.
        for (const Row& r : db_.all("SELECT amount FROM cash WHERE kind = ? AND category = ? AND repair_id IS NULL",
                                    {CASH_EXPENSE, CASH_CATEGORY_PAYOUT}))
            cash.insert(formats::kopecks(r.real(u"amount")));
        if (have != want) fault(QStringLiteral("payouts: %1 stored, %2 made").arg(have.size()).arg(want.size()));
        // Compared with the stored payouts, not the planned ones, so a payout lost together with
        // its cash row gives only the fault above, while half of the pair gives this one.
        if (cash != have) fault(QStringLiteral("payouts without their cash row (or cash rows without a payout)"));

        // Stock: initial + its moves = initial - what the order lines hold.
        for (const Row& r : db_.all("SELECT id, qty FROM inventory")) {
            // TOTAL gives 0.0 when there are no rows, where SUM would give NULL, so an item that
            // never moved needs no special case.
            const double moves =
                db_.scalar("SELECT TOTAL(qty_change) FROM inventory_moves WHERE inventory_id = ?", {r[u"id"]})
                    .toDouble();
            const double held =
                db_.scalar("SELECT TOTAL(qty) FROM repair_items WHERE item_type = 'part' AND source_id = ?", {r[u"id"]})
                    .toDouble();
            const double qty = r.real(u"qty");
            // Two separate equations. With an initial stock of 100 and 3 held by lines, qty must
            // be 97 and the moves -3. If the move row were lost, the second would still hold (97 +
            // 3 = 100) but the first would be off by 3. The tolerance absorbs rounding in sums of
            // doubles.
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
    // Compares one stored order with what the plan's formulas give for its number and stage. The
    // callback is a template parameter so that the lambda from faults() is passed as it is and
    // adds to the same list.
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
        // The count is checked first because the loop judges only lines that exist: an order
        // without lines would otherwise pass.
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
        // One row per stage: an order at stage 3 needs three rows, the third ending at its present
        // status. An order without history has 0 rows and fails for any later stage.
        if (rows != stage || previous != r.text(u"status"))
            fault(t + QStringLiteral(": %1 status history rows ending at «%2»").arg(rows).arg(previous));

        // Hand-over: its cash rows sum to the paid raise.
        const double cash = db_.scalar("SELECT TOTAL(amount) FROM cash WHERE repair_id = ?", {id}).toDouble();
        // Before the last stage no cash may be tied to the order; TOTAL then gives 0, which equals
        // the 0 expected here.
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
    // The loop also ends on an error. Without this row, a check broken off halfway would look like
    // one that found nothing more. The message is read before the statement is finalized.
    if (rc != SQLITE_DONE)
        rows << QStringLiteral("%1: %2").arg(QString::fromUtf8(sql), QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_finalize(st);
    return rows;
}

// The faults of the file against the plan: read by a plain connection first, as the program's
// next start would open it (a hot journal is rolled back here, then the file must be whole), then
// against the states the log allows.
QStringList inspect(const QString& path, const Replay& replay) {
    QStringList faults;
    {
        sqlite3* raw = nullptr;
        // Opened for writing because rolling back a hot journal changes the file. Without the
        // create flag a missing database is an error, not a new empty file that would pass the
        // integrity check.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            faults << QStringLiteral("cannot open: ") + QString::fromUtf8(sqlite3_errmsg(raw));
        } else {
            const QStringList integrity = pragma_rows(raw, "PRAGMA integrity_check");
            if (integrity != QStringList{QStringLiteral("ok")})
                faults << QStringLiteral("integrity_check: ") + integrity.join(QLatin1String("; "));
            const QStringList fk = pragma_rows(raw, "PRAGMA foreign_key_check");
            if (!fk.isEmpty()) faults << QStringLiteral("foreign_key_check: ") + fk.join(QLatin1String("; "));
        }
        // SQLite normally hands back a connection even when opening fails, so it is closed on both
        // paths, and before DB opens the same file.
        sqlite3_close(raw);
    }
    // The plan is not compared with a damaged file: its rows could not be relied on, and the
    // faults would hide the cause.
    if (!faults.isEmpty()) return faults;
    try {
        SystemClock clock;
        DB db(path, InstallSettings::from_build(), clock);
        Checker checker(db);
        // The step in flight either committed or did not; the file must be one of the two.
        std::vector<Model> candidates{replay.model};
        if (replay.in_flight) {
            // The step is applied to a copy, so the state before it stays available as the first
            // candidate.
            Replay after = replay;
            after.apply(*replay.in_flight);
            // A step that leaves the model as it was adds no second candidate.
            if (!(after.model == replay.model)) candidates.push_back(after.model);
        }
        QStringList best;
        for (const Model& m : candidates) {
            const QStringList f = checker.faults(m);
            if (f.isEmpty()) return {};
            // When neither state matches, the closer one is reported: with 5 faults against the
            // state before the step and 2 against the one after, the 2 are shown.
            if (best.isEmpty() || f.size() < best.size()) best = f;
        }
        faults << best;
    } catch (const DbError& e) {
        faults << QStringLiteral("open: ") + e.message();
    } catch (const std::exception& e) {
        faults << QStringLiteral("check: ") + QString::fromUtf8(e.what());
    }
    return faults;
}

// What the program's own copies and its live file must never be: in write-ahead-log mode, or
// with a log beside them.
QStringList wal_faults(const QString& dir) {
    QStringList out;
    // The live database is checked whether or not the folders below hold copies.
    QStringList files{QDir(dir).filePath(DB_NAME)};
    for (const QString& sub : {QStringLiteral("backups"), QStringLiteral("copies")})
        for (const QString& name : QDir(QDir(dir).filePath(sub)).entryList({QStringLiteral("*.db")}, QDir::Files))
            if (!name.startsWith(QLatin1String("copy_")) && !name.startsWith(QLatin1String("before_recovery_")))
                files << QDir(QDir(dir).filePath(sub)).filePath(name);
    for (const QString& f : files) {
        QFile file(f);
        const QByteArray header = file.open(QIODevice::ReadOnly) ? file.read(20) : QByteArray();
        // Byte 18 of an SQLite header is the write version of the file format, and 2 there means
        // write-ahead logging. The mode is stored in the file, so it shows even with no log beside
        // it.
        if (header.size() == 20 && header[18] == 2) out << f + QStringLiteral(": write-ahead-log mode");
        for (const char* tail : {"-wal", "-shm"})
            if (QFileInfo::exists(f + QLatin1String(tail))) out << f + QLatin1String(tail) + QStringLiteral(" left");
    }
    return out;
}

}  // namespace

// Recovers the folder as a start would, inspects the result and prints it. Returns 0 when no fault
// was found and 1 otherwise.
int check(const QString& dir) {
    const QString path = QDir(dir).filePath(DB_NAME);
    const QFileInfo journal(path + QStringLiteral("-journal"));
    // Taken before the recovery steps, which may remove or move the journal. An empty journal has
    // nothing to roll back and does not count as hot.
    const bool hot = journal.exists() && journal.size() > 0;
    const Replay replay = read_log(QDir(dir).filePath(LOG_NAME));
    const bool foreign = replay.in_flight && replay.in_flight->kind == "foreign_start";
    SystemClock clock;
    const InstallSettings settings = InstallSettings::from_build();
    QStringList faults;
    try {
        // The next start: what a killed copy left goes, a hot journal is set aside.
        startup_recovery::remove_leftovers(dir);
        const auto aside = startup_recovery::set_aside_hot_journal(dir, path, clock.now());
        faults = inspect(path, replay);
        // Killed while a foreign journal lay beside the copy put in place: the person restores the
        // copy the start set aside, as the start offers it.
        if (!faults.isEmpty() && foreign) {
            // Reached only for this one kind of step; after any other, the faults stand and no
            // copy is tried.
            const auto copies = startup_recovery::list_copies(dir);
            const auto it = std::find_if(copies.begin(), copies.end(), [](const startup_recovery::Choice& c) {
                return c.problem.isEmpty() &&
                       QFileInfo(c.path).fileName().startsWith(QLatin1String("before_recovery_"));
            });
            if (it != copies.end()) {
                startup_recovery::restore_at_start(dir, path, it->path, settings, clock);
                // Replaces the first list: after the restore, only the state of the restored file
                // counts.
                faults = inspect(path, replay);
            }
        }
    } catch (const std::exception& e) {
        // An exception from the recovery itself counts as a fault, so a start that fails is never
        // reported as a match.
        faults << QStringLiteral("start: ") + QString::fromUtf8(e.what());
    }
    // Outside the try block, so the files are examined even when the start failed, and after
    // recovery, so a log it left behind is seen.
    faults << wal_faults(dir);

    QTextStream out(stdout);
    // One summary line goes to standard output and the faults to standard error, which keeps the
    // two apart. A kill with no step in flight is shown as "between".
    out << "path=" << (replay.in_flight ? QString::fromStdString(replay.in_flight->kind) : QStringLiteral("between"))
        << " steps=" << replay.steps << " hot=" << (hot ? 1 : 0) << " violations=" << faults.size() << Qt::endl;
    QTextStream err(stderr);
    for (const QString& f : faults) err << "  " << f << Qt::endl;
    return faults.isEmpty() ? 0 : 1;
}

}  // namespace crash_plan
