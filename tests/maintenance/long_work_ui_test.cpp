// The backup, the restore and the CSV export and import run on a worker: stopped at any report
// they leave every file as it was, a save meanwhile either waits and succeeds or fails with the
// busy text, and the bar ends full.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QApplication>
#include <QDirIterator>
#include <QSemaphore>
#include <QThread>
#include <map>

#include "common/app_context.h"
#include "common/vocab.h"
#include "maintenance/data_transfer_dialog.h"
#include "maintenance/transfer_worker.h"
#include "maintenance_fixture.h"
#include "store/db.h"
#include "support/fake_prompter.h"
#include "support/ui_harness.h"

namespace {

// Enough orders for several reports of every step (runs of rows, steps of pages).
constexpr int ORDERS = 12000;

struct Work : MaintenanceTest {
    FakePrompter prompter;
    FakeDesktop desktop;
    AppServices services{prompter, desktop, tdb.clock, tdb.dir(), settings};
    AppContext ctx{tdb.db(), admin_user(tdb.db()), services};
    QString csv = path_in("orders.csv");
    QString copy = path_in("copy.db");

    Work() {
        std::vector<data_import::ImportRow> rows;
        for (int i = 0; i < ORDERS; ++i)
            rows.push_back({QStringLiteral("ZT-%1").arg(i + 1), QStringLiteral("2026-03-14"),
                            QStringLiteral("Клиент %1").arg(i % 700), QStringLiteral("+7 900 %1").arg(i % 700),
                            QStringLiteral("Ноутбук"), QStringLiteral("ASUS"), QStringLiteral("VivoBook %1").arg(i),
                            QStringLiteral("Не включается"), QStringLiteral("Новый"), 1500});
        data_import::import_orders(db(), rows, 1, QStringLiteral("2026-03-14 09:00:00"));
        // A file of orders the database does not hold yet, and a copy that differs from it.
        QByteArray text = "\xEF\xBB\xBF";
        text += "Заказ;Дата;Клиент;Телефон;Тип;Бренд;Модель;Неисправность;Статус;Сумма\r\n";
        for (int i = 0; i < ORDERS; ++i)
            text += QStringLiteral("IM-%1;2026-04-01;Новый клиент %2;+7 901 %2;Телефон;;;Разбит экран;Новый;990\r\n")
                        .arg(i)
                        .arg(i % 500)
                        .toUtf8();
        write_bytes(csv, text);
        backups.backup_to(copy);
        run_sql(copy, "UPDATE settings SET value = 'Сервис из копии' WHERE key = 'service_name'");
    }
    ~Work() { TransferWorker::on_progress_for_tests = nullptr; }

    // Every file under the data folder with its bytes.
    std::map<QString, QByteArray> files() {
        std::map<QString, QByteArray> out;
        QDirIterator it(dir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            out[path] = file_bytes(path);
        }
        return out;
    }
    QString service_name() { return db().scalar("SELECT value FROM settings WHERE key = 'service_name'").toString(); }
};

struct Action {
    const char* name;
    std::function<void(Work&)> script;  // the picker's and the questions' answers
    std::function<void(Work&)> run;
};

const Action ACTIONS[] = {
    {"backup", [](Work& w) { w.prompter.save_files = {w.path_in("chosen.db")}; },
     [](Work& w) { data_transfer::backup(w.ctx, nullptr); }},
    {"export", [](Work& w) { w.prompter.save_files = {w.path_in("export.csv")}; },
     [](Work& w) { data_transfer::export_csv(w.ctx, nullptr); }},
    {"import",
     [](Work& w) {
         w.prompter.open_files = {{w.csv}};
         w.prompter.answers = {true};
     },
     [](Work& w) { data_transfer::import_orders_csv(w.ctx, nullptr, [] {}); }},
    {"restore",
     [](Work& w) {
         w.prompter.open_files = {{w.copy}};
         w.prompter.answers = {true};
     },
     [](Work& w) { data_transfer::restore_database(w.ctx, nullptr, [] {}); }},
};

// The reports an action makes while it may still be called off, and the fractions each of its bars showed (an
// action with a question in the middle waits twice).
struct Reports {
    int reports = 0;
    std::vector<std::vector<double>> bars;
    const TransferWorker* last = nullptr;
};

Reports run_whole(const Action& action) {
    Work w;
    Reports out;
    TransferWorker::on_progress_for_tests = [&](TransferWorker& worker) {
        if (&worker != out.last) out.bars.emplace_back();
        out.bars.back().push_back(worker.fraction());
        out.last = worker.succeeded() ? nullptr : &worker;  // the next worker may take its place
        if (worker.can_cancel() && !worker.succeeded()) ++out.reports;
    };
    action.script(w);
    action.run(w);
    EXPECT_FALSE(w.prompter.texts(FakePrompter::Kind::Error).size()) << w.prompter.last().toStdString();
    return out;
}

}  // namespace

TEST(LongWork, EveryActionShowsARealFractionThatEndsFull) {
    for (const Action& action : ACTIONS) {
        SCOPED_TRACE(action.name);
        const Reports run = run_whole(action);
        ASSERT_FALSE(run.bars.empty());
        for (const std::vector<double>& bar : run.bars) {
            ASSERT_GE(bar.size(), 2u);
            EXPECT_EQ(bar.back(), 1.0);
            EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
        }
        // The copy or the rows of the last bar are counted, not guessed.
        const std::vector<double>& last = run.bars.back();
        EXPECT_GE(std::count_if(last.begin(), last.end(), [](double f) { return f > 0 && f < 1; }), 2);
    }
}

TEST(LongWork, StoppedAtAnyReportEveryFileStaysAsItWas) {
    for (const Action& action : ACTIONS) {
        const int reports = run_whole(action).reports;
        ASSERT_GE(reports, 2) << action.name;
        for (const int stop_at : {1, (reports + 1) / 2, reports}) {
            SCOPED_TRACE(std::string(action.name) + " stopped at report " + std::to_string(stop_at));
            Work w;
            const auto before = w.files();
            int seen = 0;
            TransferWorker::on_progress_for_tests = [&](TransferWorker& worker) {
                if (worker.can_cancel() && !worker.succeeded() && ++seen == stop_at) worker.cancel();
            };
            action.script(w);
            action.run(w);
            EXPECT_GE(seen, stop_at);
            // A stop is the user's own: nothing is said after it.
            EXPECT_EQ(w.prompter.texts(FakePrompter::Kind::Error), QStringList());
            EXPECT_EQ(w.prompter.texts(FakePrompter::Kind::Info), QStringList());
            EXPECT_TRUE(w.files() == before);
            EXPECT_EQ(w.count("repairs"), ORDERS);
        }
    }
}

namespace {

// A save as every form makes it: one transaction on the window's connection. Returns the error
// shown, or empty when it was saved.
QString save_name(Work& w, const QString& name) {
    try {
        Transaction tx(w.db());
        w.db().exec("UPDATE settings SET value = ? WHERE key = 'service_name'", {name});
        tx.commit();
        return {};
    } catch (const DbError& e) {
        return e.message();
    }
}

// Makes a save on the window's thread while the worker is at its first report of `step`; the
// worker goes on once the save has ended, or after `hold_ms` when that is not 0.
struct SaveDuring {
    Work& w;
    QString step;
    int hold_ms = 0;
    QString error = QStringLiteral("not saved");
    QSemaphore started, ended;
    bool done = false;

    void install() {
        TransferWorker::on_progress_for_tests = [this](TransferWorker& worker) {
            if (done || worker.label() != step) return;
            done = true;
            QMetaObject::invokeMethod(
                qApp,
                [this] {
                    started.release();
                    error = save_name(w, QStringLiteral("Сохранено во время работы"));
                    ended.release();
                },
                Qt::QueuedConnection);
            if (hold_ms > 0) {
                started.acquire();
                QThread::msleep(hold_ms);
            } else {
                ended.acquire();
            }
        };
    }
};

}  // namespace

TEST(LongWork, ASaveWhileTheImportHoldsItsWriteFailsWithTheBusyTextAndWritesNothing) {
    Work w;
    SaveDuring save{w, QStringLiteral("Импорт заказов…")};
    save.install();
    const QString name = w.service_name();
    ACTIONS[2].script(w);
    ACTIONS[2].run(w);
    ASSERT_TRUE(save.done);
    EXPECT_TRUE(save.error.startsWith(DbError::explanation(SQLITE_BUSY))) << save.error.toStdString();
    EXPECT_EQ(w.service_name(), name);
    // The import itself went through, in one piece, and the window's connection sees it.
    EXPECT_EQ(w.count("repairs"), 2 * ORDERS);
    EXPECT_TRUE(w.prompter.last().startsWith(QStringLiteral("Добавлено: %1.").arg(ORDERS)));
}

TEST(LongWork, ASaveDuringTheImportThatOutlastsItWaitsAndSucceeds) {
    Work w;
    SaveDuring save{w, QStringLiteral("Импорт заказов…"), 300};
    save.install();
    ACTIONS[2].script(w);
    ACTIONS[2].run(w);
    ASSERT_TRUE(save.done);
    EXPECT_EQ(save.ended.available(), 1);
    EXPECT_EQ(save.error, QString());
    EXPECT_EQ(w.service_name(), QStringLiteral("Сохранено во время работы"));
    EXPECT_EQ(w.count("repairs"), 2 * ORDERS);
}

TEST(LongWork, ASaveDuringACopyIsSavedAndTheCopyHoldsIt) {
    enum class Copy { Chosen, Recovery, None };
    struct Case {
        int action;
        const char* step;
        Copy copy;
    };
    const Case cases[] = {
        {0, "Создание резервной копии…", Copy::Chosen},
        {1, "Экспорт заказов…", Copy::None},
        {3, "Сохранение текущей базы…", Copy::Recovery},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Work w;
        SaveDuring save{w, QString::fromUtf8(c.step)};
        save.install();
        ACTIONS[c.action].script(w);
        ACTIONS[c.action].run(w);
        ASSERT_TRUE(save.done);
        EXPECT_EQ(save.error, QString());
        if (c.copy == Copy::None) continue;
        QString copy = w.path_in("chosen.db");
        if (c.copy == Copy::Recovery) {
            const QStringList snapshots = files_in(w.backups.backups_dir()).filter(QStringLiteral("before_import_"));
            ASSERT_EQ(snapshots.size(), 1);
            copy = QDir(w.backups.backups_dir()).filePath(snapshots.first());
        }
        EXPECT_EQ(query_file(copy, "SELECT value FROM settings WHERE key = 'service_name'"),
                  QStringLiteral("Сохранено во время работы"));
    }
}
