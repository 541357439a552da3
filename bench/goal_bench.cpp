// Every row of the speed and memory goal, each beside its raw-SQLite floor measured in the
// same run, on the demo database named by ZENTARO_DEMO_DB (written first when missing).
//
//   <row>/<case>        what the user waits for, through the program's own pages and logic
//   <row>/<case>/floor  the least SQLite work that answers the same question: the same rows
//                       stepped by plain prepared statements, nothing folded, nothing kept
//
// After Google Benchmark's own table a summary prints each row, its floor, the ratio and the
// goal for the database's size (100 000 or 1 000 000 orders).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "app/crm_window.h"
#include "app/login_window.h"
#include "bench_seams.h"
#include "common/app_context.h"
#include "common/install_settings.h"
#include "common/vocab.h"
#include "demo_data.h"
#include "kit/style.h"
#include "maintenance/backups.h"
#include "orders/customer_matcher.h"
#include "orders/editor_catalog.h"
#include "orders/order_list.h"
#include "orders/order_list_model.h"
#include "orders/order_list_page.h"
#include "orders/order_saver.h"
#include "orders/repair_editor_page.h"
#include "store/passwords.h"

namespace {

// State shared by main, the benchmark functions and the reporter. main fills it before registering
// anything, the benchmarks read it through the global pointer and leave a few extra figures in it,
// and the reporter prints those at the end. The member order matters: destruction runs backwards,
// so the window goes before the database it uses, and the database closes before the temporary
// directory holding its file is removed.
struct World {
    SystemClock clock;
    SilentPrompter prompter;
    NoDesktop desktop;
    QTemporaryDir data_dir;
    std::unique_ptr<DB> db;
    std::unique_ptr<CRM> crm;
    UserRecord admin;
    // Counted once, before the save benchmarks add orders. It picks the goal column in the summary
    // and the middle of the list in reach_floor.
    qint64 orders = 0;
    QString rare_phone;  // a phone of one customer: a handful of orders
    // The label of the first user entry in the employee filter. filter_change finds the entry by
    // this text, so it has to match what the filter box shows.
    QString master_label;
    qint64 old_order = 0;
    double rss_before_mb = 0, rss_after_mb = 0;
    double first_key_ms = 0, first_search_ms = 0;
    std::map<int, double> first_sort_ms;  // by column: the first click since the start
    // Stays at -1 until measured, and the summary then leaves its line out.
    double orderings_ready_ms = -1;       // sign-in to every column's order read ahead
    QElapsedTimer since_sign_in;
    // Kept in the order the saves happened, so the printout shows where in the backup a slow one
    // fell.
    std::vector<double> backup_save_ms;  // each save during the automatic backup
    double backup_ms = 0;
};
// Set in main before any helper is called. The helpers below use it without a null check.
World* world = nullptr;

// The services for a main window, used both for the long-lived window and for those sign_in
// creates. They all get the same prompter, desktop, clock and data directory from World.
AppServices services() {
    return AppServices{world->prompter, world->desktop, world->clock, world->data_dir.path(),
                       InstallSettings::from_build()};
}

// The resident memory of this process in MB. The kernel gives the figure in kB after the label, so
// 204800 kB comes back as 200. Where /proc does not exist the stream never opens, the loop does
// not run and the result is 0.
double rss_mb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Raw SQLite: prepares, binds integers and texts, steps to the end reading every column.
qint64 step_all(const char* sql, const std::vector<QVariant>& params = {}) {
    // The floors run on the program's own connection, so they share its page cache and settings
    // with the code they are compared with.
    sqlite3* c = world->db->conn();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c, sql, -1, &st, nullptr);
    // SQLite numbers parameters from 1, the vector from 0. A value that is not a QString is bound
    // as an integer, so a fractional number would lose its fraction here.
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].typeId() == QMetaType::QString) {
            const QByteArray u = params[i].toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text at once. The UTF-8 buffer is gone at the
            // end of this block, long before the statement is stepped.
            sqlite3_bind_text(st, int(i) + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(st, int(i) + 1, params[i].toLongLong());
        }
    }
    // The byte sum has no meaning of its own. It makes each column value really be fetched, as a
    // reader of the rows would have to.
    qint64 rows = 0, bytes = 0;
    const int cols = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int col = 0; col < cols; ++col) {
            switch (sqlite3_column_type(st, col)) {
                case SQLITE_INTEGER:
                    bytes += sqlite3_column_int64(st, col);
                    break;
                case SQLITE_FLOAT:
                    bytes += qint64(sqlite3_column_double(st, col));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    // The text is asked for before its length: sqlite3_column_text may convert the
                    // value to UTF-8, and sqlite3_column_bytes then gives the size of that
                    // converted form.
                    benchmark::DoNotOptimize(sqlite3_column_text(st, col));
                    bytes += sqlite3_column_bytes(st, col);
            }
        }
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(bytes);
    return rows;
}

// The columns and joins of one page of the list, kept as a string literal so that a WHERE or ORDER
// BY tail can be joined to it at compile time. The trailing space separates the two. The LEFT JOIN
// keeps orders that have no technician assigned.
#define PAGE_COLUMNS                                                                                      \
    "SELECT r.id, r.final_cost, r.assigned_master_id, r.ticket_no, r.received_at, c.full_name, c.phone, " \
    "r.device_type, r.brand, r.model, r.issue, r.status, u.full_name FROM repairs r "                     \
    "JOIN customers c ON c.id = r.customer_id LEFT JOIN users u ON u.id = r.assigned_master_id "

OrderListPage* list() { return world->crm->order_list(); }

// ---------------------------------------------------------------- the order search

void search_key(benchmark::State& state, QString text) {
    // The list page has to be the one shown, so that the change of text is followed by the work a
    // user would wait for.
    world->crm->show_page(QStringLiteral("repairs"));
    QLineEdit* field = list()->search_field();
    for (auto _ : state) {
        state.PauseTiming();
        // The field is put back to the text without its last character, untimed, so that the timed
        // change is one key press. For a one-letter text this is the empty field, and the step
        // measured goes from the unfiltered list to the first filter.
        field->setText(text.left(text.size() - 1));  // the key before
        state.ResumeTiming();
        // No event loop runs inside the timed part, so it covers what the field's signal handlers
        // do before setText returns.
        field->setText(text);  // the key press: the text changes, the list follows
    }
    state.counters["rows"] = double(list()->model()->rowCount());
    // The next benchmark starts from an unfiltered list.
    field->clear();
}

// Steps the index rows the search has to look at (from the newest order down to the last one
// of the first page, or all when fewer match) and the page's rows by id.
void search_floor(benchmark::State& state, QString text) {
    OrderListQuery q;
    q.search = text;
    // The real cursor runs once, untimed, to learn how far down the index the search had to go.
    // The floor then reads that stretch and no more.
    OrderCursor cursor(*world->db, q);
    OrderRows rows;
    cursor.fetch(rows);
    // A full page means the search could stop at the page's last order. A shorter one means it
    // went through all orders, and 0 lets the floor do the same. With ids 1 to 100000 without gaps
    // and a full page ending at 99000, the floor steps 1001 index rows.
    const qint64 down_to = rows.size() == OrderCursor::PAGE ? rows.id(rows.size() - 1) : 0;
    for (auto _ : state) {
        step_all(
            "SELECT repair_id, customer_id, master_id, status, folded FROM search_orders WHERE repair_id >= ? "
            "ORDER BY repair_id DESC",
            {down_to});
        step_all("SELECT customer_id, folded_name, folded_phone FROM search_customers");
        step_all(PAGE_COLUMNS "WHERE r.id >= ? ORDER BY r.id DESC LIMIT 200",
                 {rows.empty() ? 0 : rows.id(rows.size() - 1)});
    }
}

// ---------------------------------------------------------------- filters

void filter_change(benchmark::State& state, bool by_status) {
    world->crm->show_page(QStringLiteral("repairs"));
    QComboBox* box = by_status ? list()->status_filter() : list()->employee_filter();
    const QString target = by_status ? QStringLiteral("В ремонте") : world->master_label;
    // Choosing as a user does. QComboBox emits activated for user actions but not for
    // setCurrentIndex, so the signal is sent by hand. The position is looked up by text each time,
    // so it stays right if the box is refilled between rounds.
    auto choose = [&](const QString& text) {
        const int i = box->findText(text);
        box->setCurrentIndex(i);
        emit box->activated(i);
    };
    for (auto _ : state) {
        state.PauseTiming();
        choose(box->itemText(0));
        state.ResumeTiming();
        choose(target);
    }
    state.counters["rows"] = double(list()->model()->rowCount());
    choose(box->itemText(0));
}

void filter_floor(benchmark::State& state, bool by_status) {
    // Looked up before the loop, so that finding a technician is not part of the time.
    const qint64 master = world->db->scalar("SELECT MIN(id) FROM users WHERE role = 'master'").toLongLong();
    for (auto _ : state) {
        // The employee list is read for both filters, followed by the first page under the chosen
        // one.
        step_all(
            "SELECT id, full_name FROM users WHERE role = 'master' OR EXISTS (SELECT 1 FROM repairs WHERE "
            "assigned_master_id = users.id) ORDER BY full_name, id");
        if (by_status)
            step_all(PAGE_COLUMNS "WHERE r.status = ? ORDER BY r.id DESC LIMIT 200", {QStringLiteral("В ремонте")});
        else
            step_all(PAGE_COLUMNS "WHERE r.assigned_master_id = ? ORDER BY r.id DESC LIMIT 200", {master});
    }
}

// ---------------------------------------------------------------- the list's far end and sorts

// The table after a key press, a drag or a click: the rows on screen painted.
void paint_list() {
    // repaint draws at once, where update would only queue a paint event. The event pass after it
    // handles what the action or the painting has queued.
    list()->table()->viewport()->repaint();
    QApplication::processEvents();
}

// Sends Ctrl plus the key straight to the table. sendEvent returns after the handlers have run and
// does not depend on keyboard focus, which matters on the offscreen platform. The painting at the
// end belongs to the time measured.
void press(int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(list()->table(), &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::ControlModifier);
    QApplication::sendEvent(list()->table(), &up);
    paint_list();
}

// Where the timed jump lands. Home begins at the far end of the list, the other two at the top.
enum class Reach { End, Home, Middle };

// Each time from a fresh reload (no page of the list held but the first), as after a save.
void reach(benchmark::State& state, Reach where) {
    world->crm->show_page(QStringLiteral("repairs"));
    QTableView* t = list()->table();
    for (auto _ : state) {
        state.PauseTiming();
        // Without the reload, the second round would find the rows its predecessor had already
        // read and measure only the painting.
        list()->refresh_repairs();
        // The keys move from the current row, so the top row is made current first. Otherwise
        // Ctrl+End could start where the last round ended and move nowhere.
        t->setCurrentIndex(t->model()->index(0, 0));
        // Ctrl+Home needs somewhere to come back from, so the way down is taken here, outside the
        // time.
        if (where == Reach::Home) press(Qt::Key_End);
        paint_list();
        state.ResumeTiming();
        switch (where) {
            case Reach::End:
                press(Qt::Key_End);
                break;
            case Reach::Home:
                press(Qt::Key_Home);
                break;
            case Reach::Middle:
                // What dragging the handle does: the bar's value follows the pointer.
                t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum() / 2);
                paint_list();
                break;
        }
    }
    state.counters["rows"] = double(t->model()->rowCount());
    // The first visible row shows whether the jump took place: 0 after Ctrl+Home, roughly half the
    // row count after the drag.
    state.counters["top_row"] = double(t->rowAt(0));
}

// The first page of the oldest orders, or of those half way down, read by plain statements.
void reach_floor(benchmark::State& state, Reach where) {
    // OFFSET walks over the rows it skips, so the middle id is found once, outside the loop. With
    // 100000 orders it passes the 50000 newest and takes the next. The timed query then starts
    // directly at that id.
    const qint64 middle =
        world->db->scalar("SELECT id FROM repairs ORDER BY id DESC LIMIT 1 OFFSET ?", {world->orders / 2}).toLongLong();
    for (auto _ : state) {
        switch (where) {
            case Reach::End:
                // Ascending order puts the oldest orders first, so the far end is reached without
                // stepping through the list.
                step_all(PAGE_COLUMNS "ORDER BY r.id LIMIT 30");
                break;
            case Reach::Home:
                step_all(PAGE_COLUMNS "ORDER BY r.id DESC LIMIT 30");
                break;
            case Reach::Middle:
                step_all(PAGE_COLUMNS "WHERE r.id <= ? ORDER BY r.id DESC LIMIT 30", {middle});
                break;
        }
    }
}

// A click on a heading, from the newest-first list, right after a save changed an order (so no
// ordering read before is reused): the list in that column's order, painted.
void sort_click(benchmark::State& state, int column) {
    world->crm->show_page(QStringLiteral("repairs"));
    // The newest order is the one touched by the save that comes before each click.
    const qint64 touched = world->db->scalar("SELECT MAX(id) FROM repairs").toLongLong();
    // Google Benchmark may call this function several times while it looks for a good iteration
    // count. The map entry keeps the first click from being taken again on those later calls.
    if (!world->first_sort_ms.count(column)) {
        // The first click on the column since the start: timed once, apart.
        QElapsedTimer first;
        first.start();
        list()->sort_by_column(column);
        paint_list();
        world->first_sort_ms[column] = double(first.nsecsElapsed()) / 1e6;
        while (list()->sort().by != OrderSort::By::Id) list()->sort_by_column(column);
    }
    // Each round first clicks the heading until the list is back in id order. This relies on
    // repeated clicks on one column leading back to that order: without that, the loop would not
    // end.
    for (auto _ : state) {
        state.PauseTiming();
        while (list()->sort().by != OrderSort::By::Id) list()->sort_by_column(column);
        // Sets the column to its own value. SQLite still counts the row as changed, so it passes
        // for a save, while the data stays the same and the rounds remain comparable.
        world->db->exec("UPDATE repairs SET updated_at = updated_at WHERE id = ?", {touched});
        // Painting here lets the list deal with the change before the clock runs, so that the time
        // holds the click alone.
        paint_list();
        state.ResumeTiming();
        list()->sort_by_column(column);
        paint_list();
    }
    state.counters["rows"] = double(list()->model()->rowCount());
    while (list()->sort().by != OrderSort::By::Id) list()->sort_by_column(column);
}

// The same click once the ordering is known (a second click: the reverse order).
void sort_reverse(benchmark::State& state, int column) {
    world->crm->show_page(QStringLiteral("repairs"));
    for (auto _ : state) {
        state.PauseTiming();
        while (list()->sort().by != OrderSort::By::Id) list()->sort_by_column(column);
        // The first click, untimed: it brings the column's ordering in and puts it on screen.
        list()->sort_by_column(column);
        paint_list();
        state.ResumeTiming();
        list()->sort_by_column(column);
        paint_list();
    }
    while (list()->sort().by != OrderSort::By::Id) list()->sort_by_column(column);
}

// The ORDER BY text comes from the table in main and becomes part of the SQL, since column names
// cannot be bound as parameters. The id breaks ties, so equal values come in a fixed order. Where
// no index supplies the order, SQLite has to go through all the rows to find the first 30.
void sort_floor(benchmark::State& state, std::string order) {
    const std::string sql = std::string(PAGE_COLUMNS "ORDER BY ") + order + ", r.id LIMIT 30";
    for (auto _ : state) step_all(sql.c_str());
}

// ---------------------------------------------------------------- suggestions

void customer_suggestions(benchmark::State& state, bool by_phone, QString text) {
    // The flag picks both the box and the matcher's source, which have to agree. The text is typed
    // once before the loop, and each round then repeats the refresh for that same text.
    RepairEditorPage* editor = world->crm->editor();
    QComboBox* box = by_phone ? editor->e_customer_phone : editor->e_customer_name;
    box->setEditText(text);
    for (auto _ : state)
        editor->refresh_customer_suggestions(by_phone ? CustomerMatcher::Source::Phone : CustomerMatcher::Source::Name);
    state.counters["rows"] = double(box->count());
}

// One floor for the name and the phone suggestions: the summary table names it in both rows.
void customer_suggestions_floor(benchmark::State& state) {
    for (auto _ : state) step_all("SELECT full_name, folded_name FROM search_customers");
}

void model_suggestions(benchmark::State& state) {
    RepairEditorPage* editor = world->crm->editor();
    editor->e_model->setEditText(QStringLiteral("gal"));
    for (auto _ : state) editor->refresh_model_suggestions();
    state.counters["rows"] = double(editor->e_model->count());
}

void model_suggestions_floor(benchmark::State& state) {
    for (auto _ : state) step_all("SELECT brand, model FROM device_models ORDER BY brand, model");
}

// ---------------------------------------------------------------- saving, opening

OrderForm ten_line_form(const QString& ticket) {
    OrderForm f;
    f.ticket_no = ticket;
    f.received_at = QStringLiteral("2026-12-20");
    f.customer_name = QStringLiteral("Смирнова Анна Сергеевна");
    f.customer_phone = QStringLiteral("+7 900 111-22-33");
    f.device_type = QStringLiteral("Ноутбук");
    f.brand = QStringLiteral("Lenovo");
    f.model = QStringLiteral("IdeaPad 5");
    f.issue = QStringLiteral("Не включается");
    f.status = QStringLiteral("Новый");
    f.priority = QStringLiteral("Обычный");
    f.estimated_cost = QStringLiteral("0");
    f.gross = QStringLiteral("0.00");
    f.paid_amount = QStringLiteral("0");
    f.warranty_days = QStringLiteral("0");
    for (int i = 0; i < 10; ++i) {
        EditorLine l;
        l.item_type = QStringLiteral("service");
        l.source_id = 2;
        l.name = QStringLiteral("Чистка системы охлаждения");
        l.qty = 1;
        l.unit_price = 150 + i;
        f.lines.push_back(l);
    }
    return f;
}

// Each round adds one more order to the copied database and leaves it there, so the benchmarks
// that run later see a slightly longer list.
void save_order(benchmark::State& state) {
    OrderSaver saver(*world->db, world->clock, world->admin);
    for (auto _ : state) {
        state.PauseTiming();
        // Going to the editor first makes the later return to the list a real change of page, as
        // it is for the user.
        world->crm->show_page(QStringLiteral("repair_editor"));
        const OrderForm f = ten_line_form(world->db->next_ticket());
        state.ResumeTiming();
        // The save, the refreshes its commit sets off (sidebar) and the list the user then sees.
        // A demo customer may hold the same phone: the order is still this customer's.
        const SaveResult r = saver.save(f, {}, [](const QString&) { return YesNoCancel::Yes; });
        if (!r.ok()) state.SkipWithError("the save was refused");
        world->crm->show_page(QStringLiteral("repairs"));
    }
}

// Saves of an order, one every ZENTARO_BENCH_SAVE_GAP_MS milliseconds (500 when unset), while
// the automatic backup runs on a thread of its own as the main window starts it (the copy, its
// check, its rotation), for half a minute at most. The row is the median save; each save and
// the backup's length are printed apart.
constexpr qint64 BACKUP_SAVES_FOR_MS = 30000;

// An unset variable, a text that is not a number, zero and negative values all give 500, while 250
// gives 250. The summary calls this too, so it prints the gap that was used.
int backup_save_gap_ms() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ZENTARO_BENCH_SAVE_GAP_MS", &ok);
    return ok && ms > 0 ? ms : 500;
}

void save_during_backup(benchmark::State& state) {
    OrderSaver saver(*world->db, world->clock, world->admin);
    for (auto _ : state) {
        Backups backups(*world->db, world->data_dir.path(), world->clock, InstallSettings::from_build());
        // The job is prepared on this thread, and the copying thread gets nothing else to work
        // with. Both job and done are captured by reference, so the join below has to come before
        // they go out of scope.
        const Backups::AutoBackupJob job = backups.plan_auto_backup();
        std::atomic<bool> done{false};
        QElapsedTimer whole;
        whole.start();
        // An exception leaving a thread's function would end the whole process, so it is caught
        // here. The flag is set after success and failure alike: otherwise a failed backup would
        // keep the saves going for the full half minute.
        std::thread copy([&] {
            try {
                Backups::write_auto_backup(job);
            } catch (...) {
            }
            done = true;
        });
        std::vector<double> times;
        // The desk saves for half a minute at most, then leaves the backup a quiet moment.
        while (!done && whole.elapsed() < BACKUP_SAVES_FOR_MS) {
            world->crm->show_page(QStringLiteral("repair_editor"));
            const OrderForm f = ten_line_form(world->db->next_ticket());
            // The clock starts after the form is built and stops once the list is shown again, the
            // same span as in save_order.
            QElapsedTimer t;
            t.start();
            const SaveResult r = saver.save(f, {}, [](const QString&) { return YesNoCancel::Yes; });
            world->crm->show_page(QStringLiteral("repairs"));
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            if (!r.ok()) state.SkipWithError("the save was refused");
            // The pause before the next save. The timer is invalid until the first pass starts it,
            // which is what lets the loop begin. Events are handled meanwhile, so the window goes
            // on working as it would at a desk. The pause counts from the end of a save: after one
            // of 40 ms, the next comes at least 540 ms after that one began.
            for (QElapsedTimer gap; !gap.isValid() || gap.elapsed() < backup_save_gap_ms();) {
                if (!gap.isValid()) gap.start();
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            }
        }
        // The saves may have stopped at their time limit with the copy still running. The backup's
        // length is taken after the join, so it covers the whole job.
        copy.join();
        world->backup_ms = double(whole.nsecsElapsed()) / 1e6;
        // Stored before the sort below, which would lose the order in time.
        world->backup_save_ms = times;
        std::sort(times.begin(), times.end());
        // Manual time is given in seconds, so a median of 41 ms is passed as 0.041. With eight
        // saves the element at index 4 is taken, the upper of the two middle ones. If the backup
        // ended before any save, the time is 0.
        state.SetIterationTime(times.empty() ? 0 : times[times.size() / 2] / 1e3);
    }
}

void save_floor(benchmark::State& state) {
    sqlite3* c = world->db->conn();
    int n = 0;
    for (auto _ : state) {
        // One transaction around the order and its ten lines, so that the floor pays for a single
        // commit.
        sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c,
                           "INSERT INTO repairs(ticket_no, customer_id, device_type, model, issue, status, "
                           "received_at, created_at, updated_at) VALUES(?, 1, 'Ноутбук', 'IdeaPad', 'x', 'Новый', "
                           "'2026-12-20', 'x', 'x')",
                           -1, &st, nullptr);
        // The prefix marks the rows to be deleted. The counter starts again at 1 on each call of
        // this function, which works because no earlier FLOOR row is left.
        const std::string ticket = "FLOOR-" + std::to_string(++n);
        sqlite3_bind_text(st, 1, ticket.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
        // Read before the lines go in, because their inserts would replace it with the id of a
        // line.
        const qint64 id = sqlite3_last_insert_rowid(c);
        sqlite3_prepare_v2(c,
                           "INSERT INTO repair_items(repair_id, item_type, name, qty, unit_price, created_at) "
                           "VALUES(?, 'service', 'Чистка', 1, 150, 'x')",
                           -1, &st, nullptr);
        // The line statement is prepared once and run ten times. It has to be reset after each
        // step before it can be bound and run again.
        for (int i = 0; i < 10; ++i) {
            sqlite3_bind_int64(st, 1, id);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();  // the floor leaves no rows behind
        // The lines go first: they are found through their orders, so once the orders were deleted
        // the subquery would no longer match them.
        sqlite3_exec(c,
                     "DELETE FROM repair_items WHERE repair_id IN (SELECT id FROM repairs WHERE ticket_no "
                     "GLOB 'FLOOR-*'); DELETE FROM repairs WHERE ticket_no GLOB 'FLOOR-*'",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
}

// Loads the same stored order each round, the one main picked from among the older orders that
// have lines.
void open_order(benchmark::State& state) {
    for (auto _ : state) world->crm->editor()->load_editor(world->old_order);
}

void open_order_floor(benchmark::State& state) {
    for (auto _ : state) {
        step_all(
            "SELECT r.*, c.full_name, c.phone, c.email FROM repairs r LEFT JOIN customers c ON c.id = "
            "r.customer_id WHERE r.id = ?",
            {world->old_order});
        step_all("SELECT * FROM repair_items WHERE repair_id = ? ORDER BY id", {world->old_order});
    }
}

void new_order(benchmark::State& state) {
    for (auto _ : state) world->crm->editor()->new_repair();
}

// The query for the highest ticket number so far. Sorting by length first makes text compare like
// numbers: ZT-10000 comes before ZT-9999, while by text alone the 9 would win.
void new_order_floor(benchmark::State& state) {
    for (auto _ : state)
        step_all(
            "SELECT ticket_no FROM repairs WHERE ticket_no GLOB 'ZT-[0-9]*' ORDER BY length(ticket_no) DESC, "
            "ticket_no DESC LIMIT 1");
}

// ---------------------------------------------------------------- sign-in

void sign_in(benchmark::State& state) {
    // This works for a demo database whose administrator still has the installation's password.
    // With another one the sign-in is refused and the row reports an error.
    const QString password = InstallSettings::from_build().initial_admin_password;
    for (auto _ : state) {
        // Each round has a login window and a main window of its own, next to the long-lived one
        // in World and on the same connection.
        Login login(*world->db, world->prompter, InstallSettings::from_build());
        login.login_field()->setText(QStringLiteral("admin"));
        login.password_field()->setText(password);
        login.login();
        if (!login.signed_in()) {
            state.SkipWithError("sign-in refused");
            // Without leaving the loop here, the next line would read a signed-in user that does
            // not exist.
            break;
        }
        auto crm = std::make_unique<CRM>(*world->db, *login.signed_in(), services());
        crm->show();
        crm->repaint();  // painted, not only laid out
        QApplication::processEvents();
        // Taking the window down is not something the user waits for at sign-in, so it is left out
        // of the time.
        state.PauseTiming();
        crm.reset();
        state.ResumeTiming();
    }
}

void sign_in_floor(benchmark::State& state) {
    const QString password = InstallSettings::from_build().initial_admin_password;
    for (auto _ : state) {
        const auto u = world->db->one("SELECT * FROM users WHERE username = 'admin'");
        // The password check belongs to the floor as well, because no sign-in can do without it.
        benchmark::DoNotOptimize(verify_password(password, u->text(u"password_salt"), u->text(u"password_hash")));
        step_all(PAGE_COLUMNS "ORDER BY r.id DESC LIMIT 200");
    }
}

// ---------------------------------------------------------------- the summary

struct Goal {
    const char* row;
    const char* name;   // benchmark name; its floor is name + "/floor"
    const char* floor;  // the floor's name, when shared
    double goal_100k, goal_1m;
};

// Some rows share a floor: the reversed sorts use that of the forward sort. Saving during the
// backup is set against the ordinary save, so its ratio tells how much the backup slows a save
// down.
const Goal GOALS[] = {
    {"key press in the search, 1 character", "Search/one_char", "Search/one_char/floor", 30, 100},
    {"key press in the search, common text", "Search/common", "Search/common/floor", 30, 100},
    {"key press in the search, rare text", "Search/rare", "Search/rare/floor", 30, 100},
    {"key press in the search, no match", "Search/none", "Search/none/floor", 30, 100},
    {"status filter change", "Filter/status", "Filter/status/floor", 30, 100},
    {"technician filter change", "Filter/technician", "Filter/technician/floor", 30, 100},
    {"customer suggestions, name", "Suggest/customer_name", "Suggest/customers/floor", 10, 20},
    {"customer suggestions, phone", "Suggest/customer_phone", "Suggest/customers/floor", 10, 20},
    {"model suggestions", "Suggest/model", "Suggest/model/floor", 10, 20},
    {"saving an order with 10 lines + refresh", "Save/ten_lines", "Save/ten_lines/floor", 50, 100},
    {"saving while the automatic backup runs", "Save/during_backup", "Save/ten_lines", 100, 100},
    {"opening a stored order", "Open/stored", "Open/stored/floor", 30, 50},
    {"opening the new-order form", "Open/new", "Open/new/floor", 30, 50},
    {"sign-in click -> window painted", "SignIn", "SignIn/floor", 250, 400},
    {"Ctrl+End -> the oldest orders painted", "List/ctrl_end", "List/ctrl_end/floor", 100, 100},
    {"Ctrl+Home -> the newest orders painted", "List/ctrl_home", "List/ctrl_home/floor", 100, 100},
    {"scroll bar dragged to the middle", "List/drag_middle", "List/drag_middle/floor", 100, 100},
    {"sort by ticket (click after a save)", "Sort/ticket", "Sort/ticket/floor", 100, 100},
    {"sort by date (click after a save)", "Sort/date", "Sort/date/floor", 100, 100},
    {"sort by customer (click after a save)", "Sort/client", "Sort/client/floor", 100, 100},
    {"sort by phone (click after a save)", "Sort/phone", "Sort/phone/floor", 100, 100},
    {"sort by device type (click after a save)", "Sort/device", "Sort/device/floor", 100, 100},
    {"sort by model (click after a save)", "Sort/model", "Sort/model/floor", 100, 100},
    {"sort by status (click after a save)", "Sort/status", "Sort/status/floor", 100, 100},
    {"sort by technician (click after a save)", "Sort/master", "Sort/master/floor", 100, 100},
    {"sort by amount (click after a save)", "Sort/cost", "Sort/cost/floor", 100, 100},
    {"sort reversed (second click), by date", "Sort/date/reverse", "Sort/date/floor", 100, 100},
    {"sort reversed (second click), by customer", "Sort/client/reverse", "Sort/client/floor", 100, 100},
};

// Prints the library's usual table and collects the times on the way. ReportRuns is called as
// results come in, and Finalize once after the last of them, when the rows and their floors can be
// put side by side.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // The function name is the registered name without the suffixes the library adds for
            // time type and iteration count, so it can be compared with the names in GOALS.
            const std::string name = r.run_name.function_name;
            // With repetitions the single runs come as well as their aggregates. A later run
            // replaces an earlier one, and the median replaces them all. Once a median is known,
            // no single run may overwrite it.
            if (r.run_type == Run::RT_Iteration && !median_.count(name)) ms_[name] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                const std::string base = r.run_name.function_name;
                ms_[base] = r.GetAdjustedRealTime();
                median_.insert(base);
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // The two goal columns are for 100000 and 1000000 orders. Other sizes take one of them,
        // with the border at 500000.
        const bool big = world->orders >= 500000;
        std::printf("\n%lld orders (goal column: %s)\n", static_cast<long long>(world->orders),
                    big ? "1 000 000" : "100 000");
        std::printf("%-42s %10s %10s %7s %8s %5s\n", "action", "ms", "floor ms", "ratio", "goal ms", "met");
        for (const Goal& g : GOALS) {
            // Benchmarks left out by a filter on the command line have no time, so their rows are
            // not printed.
            if (!ms_.count(g.name)) continue;
            // A time of 12 ms over a floor of 4 ms gives a ratio of 3.0. The goal has to be
            // beaten, not just reached: exactly 30 ms against a goal of 30 prints NO.
            const double t = ms_[g.name], f = ms_.count(g.floor) ? ms_[g.floor] : 0;
            const double goal = big ? g.goal_1m : g.goal_100k;
            std::printf("%-42s %10.2f %10.2f %7.1f %8.0f %5s\n", g.row, t, f, f > 0 ? t / f : 0.0, goal,
                        t < goal ? "yes" : "NO");
        }
        const double goal_mb = big ? 400 : 120;
        std::printf("%-42s %10.0f %10.0f %7.1f %8.0f %5s\n", "memory after sign-in + searches (MB RSS)",
                    world->rss_after_mb, world->rss_before_mb,
                    world->rss_before_mb > 0 ? world->rss_after_mb / world->rss_before_mb : 0.0, goal_mb,
                    world->rss_after_mb < goal_mb ? "yes" : "NO");
        std::printf("(memory floor: the process with Qt loaded and the database open, before sign-in)\n");
        std::printf(
            "first search key press at sign-in: the key press %.1f ms, its rows %.1f ms after it (the search "
            "tables are read into memory meanwhile)\n",
            world->first_key_ms, world->first_search_ms);
        // Filled by save_during_backup, so this part is missing when that benchmark was filtered
        // out.
        if (!world->backup_save_ms.empty()) {
            std::printf("saves every %d ms during the automatic backup (%.0f ms in all), ms:", backup_save_gap_ms(),
                        world->backup_ms);
            for (const double ms : world->backup_save_ms) std::printf(" %.0f", ms);
            std::printf("\n");
        }
        if (world->orderings_ready_ms >= 0)
            std::printf("every column's order read ahead %.0f ms after sign-in\n", world->orderings_ready_ms);
        if (!world->first_sort_ms.empty()) {
            std::printf("first click on each heading since the start, ms:");
            for (const auto& [column, ms] : world->first_sort_ms)
                std::printf(" %s %.1f", OrderListModel::heading(column).toUtf8().constData(), ms);
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> ms_;
    // The names whose entry in ms_ is already a median.
    std::set<std::string> median_;
};

// Registers one benchmark in milliseconds of wall-clock time. CPU time would leave out waiting for
// the disk or for another thread, which the user feels just the same.
template <class F>
void add(const std::string& name, F&& f) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<F>(f))->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    // The platform has to be chosen before QApplication is constructed. A value already in the
    // environment is respected, so the run can also be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    style::apply_application_look();
    benchmark::Initialize(&argc, argv);

    const QString path = bench_demo_database();

    World w;
    // From here on the helpers can be used: services(), list() and the benchmarks all go through
    // this pointer.
    world = &w;
    // Brought up to this version's schema and search index once, in place; then the saves
    // measured add orders to a copy, and the demo file stays as it is.
    { DB upgrade(path, InstallSettings::from_build(), w.clock); }
    // The block above has closed its connection by now. Copying the file of a database still open
    // could miss changes that are waiting in a journal beside it. The copy lies in the temporary
    // directory and disappears with it.
    const QString copy = w.data_dir.filePath(QStringLiteral("bench.db"));
    if (!QFile::copy(path, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", path.toUtf8().constData());
        return 1;
    }
    w.db = std::make_unique<DB>(copy, InstallSettings::from_build(), w.clock);
    // The row is dereferenced without a check, so the database has to contain the administrator's
    // account.
    w.admin = *w.db->one("SELECT * FROM users WHERE username = 'admin'");
    w.orders = w.db->scalar("SELECT COUNT(*) FROM repairs").toLongLong();
    w.rare_phone = w.db->scalar("SELECT phone FROM customers WHERE id = 777").toString();
    // Skips the 1000 oldest orders that have lines and takes the next one. With fewer such orders
    // the query finds nothing and the id is 0.
    w.old_order = w.db->scalar(
                          "SELECT id FROM repairs WHERE id IN (SELECT repair_id FROM repair_items) "
                          "ORDER BY id LIMIT 1 OFFSET 1000")
                      .toLongLong();

    // Memory: the process before sign-in, then the main window after a few searches.
    w.rss_before_mb = rss_mb();
    w.crm = std::make_unique<CRM>(*w.db, w.admin, services());
    w.since_sign_in.start();
    w.crm->show();
    QApplication::processEvents();
    w.crm->show_page(QStringLiteral("repairs"));
    {
        // The first search after sign-in: the key press returns at once; its rows follow when
        // the search tables, read on a thread from sign-in on, are in memory.
        QElapsedTimer first;
        first.start();
        // The events are not processed between this call and the next reading, so the first figure
        // is what the key press itself costs. The loop after it runs the event loop until the list
        // no longer waits for its rows.
        list()->search_field()->setText(QStringLiteral("а"));
        w.first_key_ms = double(first.nsecsElapsed()) / 1e6;
        while (list()->search_waiting()) QApplication::processEvents(QEventLoop::AllEvents, 5);
        w.first_search_ms = double(first.nsecsElapsed()) / 1e6;
    }
    // A common name, a text without a match, part of a ticket number, and at last the empty text,
    // which leaves the list unfiltered for the benchmarks.
    for (const char* s : {"Иванов", "нет такого", "ZT-5", ""}) list()->search_field()->setText(QString::fromUtf8(s));
    QApplication::processEvents();
    w.rss_after_mb = rss_mb();
    // The main window's update check and automatic backup run a few seconds after sign-in: let
    // them pass here, untimed, instead of inside whichever benchmark happens to be running.
    for (QElapsedTimer idle; !idle.isValid() || idle.elapsed() < 3600;) {
        // Timers fire only while events are handled, so merely sleeping through these 3.6 seconds
        // would put the start-up jobs off until the first benchmark that processes events.
        if (!idle.isValid()) idle.start();
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The orders of the list's columns are read ahead from sign-in on: the first clicks on the
    // headings come after.
    list()->orderings().wait_prepared();
    w.orderings_ready_ms = double(w.since_sign_in.nsecsElapsed()) / 1e6;
    // Entries of other kinds are passed over, so that the technician filter is measured with a
    // real person.
    const auto map = OrderList::employee_filter_map(*w.db);
    for (const EmployeeFilter& e : map)
        if (e.kind == EmployeeFilter::Kind::User) {
            w.master_label = e.label;
            break;
        }

    // The rare text is the last nine characters of one customer's phone: +7 900 111-22-33 would
    // give 111-22-33. The names here become part of the benchmark names listed in GOALS.
    const std::pair<const char*, QString> searches[] = {{"one_char", QStringLiteral("а")},
                                                        {"common", QStringLiteral("Иванова")},
                                                        {"rare", w.rare_phone.right(9)},
                                                        {"none", QStringLiteral("нет такого")}};
    for (const auto& [name, text] : searches) {
        // The benchmarks run long after this loop has ended, so the lambdas hold copies. The plain
        // local is needed because C++17 does not let a lambda capture a structured binding.
        const QString t = text;
        add(std::string("Search/") + name, [t](benchmark::State& s) { search_key(s, t); });
        add(std::string("Search/") + name + "/floor", [t](benchmark::State& s) { search_floor(s, t); });
    }
    add("Filter/status", [](benchmark::State& s) { filter_change(s, true); });
    add("Filter/status/floor", [](benchmark::State& s) { filter_floor(s, true); });
    add("Filter/technician", [](benchmark::State& s) { filter_change(s, false); });
    add("Filter/technician/floor", [](benchmark::State& s) { filter_floor(s, false); });
    add("Suggest/customer_name", [](benchmark::State& s) { customer_suggestions(s, false, QStringLiteral("иван")); });
    add("Suggest/customer_phone", [](benchmark::State& s) { customer_suggestions(s, true, QStringLiteral("+7 91")); });
    add("Suggest/customers/floor", customer_suggestions_floor);
    add("Suggest/model", model_suggestions);
    add("Suggest/model/floor", model_suggestions_floor);
    add("Save/ten_lines", save_order);
    add("Save/ten_lines/floor", save_floor);
    // Registered without add() because it reports its own time, the median save, and not the
    // length of the loop. One iteration is fixed, since otherwise the library could repeat the
    // whole backup to collect enough time.
    benchmark::RegisterBenchmark("Save/during_backup", save_during_backup)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    add("Open/stored", open_order);
    add("Open/stored/floor", open_order_floor);
    add("Open/new", new_order);
    add("Open/new/floor", new_order_floor);
    add("SignIn", sign_in);
    add("SignIn/floor", sign_in_floor);
    const std::pair<const char*, Reach> reaches[] = {
        {"ctrl_end", Reach::End}, {"ctrl_home", Reach::Home}, {"drag_middle", Reach::Middle}};
    for (const auto& [name, where] : reaches) {
        // Inside this loop the name hides the World declared above.
        const Reach w = where;
        add(std::string("List/") + name, [w](benchmark::State& s) { reach(s, w); });
        add(std::string("List/") + name + "/floor", [w](benchmark::State& s) { reach_floor(s, w); });
    }
    // Each heading with its column in the list and the ORDER BY its floor uses. Ticket numbers are
    // ordered by length first, so that ZT-9999 comes before ZT-10000.
    const std::tuple<const char*, int, const char*> sorts[] = {
        {"ticket", OrderListModel::Ticket, "length(r.ticket_no), r.ticket_no"},
        {"date", OrderListModel::Date, "r.received_at"},
        {"client", OrderListModel::Client, "c.full_name"},
        {"phone", OrderListModel::Phone, "c.phone"},
        {"device", OrderListModel::Device, "r.device_type"},
        {"model", OrderListModel::ModelCol, "r.brand, r.model"},
        {"status", OrderListModel::Status, "r.status"},
        {"master", OrderListModel::Master, "u.full_name"},
        {"cost", OrderListModel::Cost, "r.final_cost"},
    };
    for (const auto& [name, column, order] : sorts) {
        const int c = column;
        const std::string o = order;
        add(std::string("Sort/") + name, [c](benchmark::State& s) { sort_click(s, c); });
        add(std::string("Sort/") + name + "/floor", [o](benchmark::State& s) { sort_floor(s, o); });
        // The summary has reversed rows for these two columns. They get no floor of their own,
        // because reading the first rows in either direction is the same work.
        if (c == OrderListModel::Date || c == OrderListModel::Client)
            add(std::string("Sort/") + name + "/reverse", [c](benchmark::State& s) { sort_reverse(s, c); });
    }

    GoalReporter reporter;
    // The reporter's Finalize reads World, so w has to outlive this call.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The window is destroyed while the database and the application object it depends on still
    // exist.
    w.crm.reset();
    return 0;
}
