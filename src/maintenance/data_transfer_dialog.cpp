#include "maintenance/data_transfer_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/app_context.h"
#include "common/app_info.h"
#include "common/vocab.h"
#include "maintenance/backups.h"
#include "maintenance/data_import.h"
#include "maintenance/file_check.h"
#include "maintenance/order_csv.h"
#include "maintenance/work_dialog.h"
#include "store/db.h"
#include "store/permissions.h"
#include "store/search_index.h"

namespace data_transfer {
namespace {

int running = 0;

// Marks a maintenance action as running for as long as it lives.
struct Running {
    Running() { ++running; }
    ~Running() { --running; }
};

// A connection of the work's own to the live file, opened on the work's thread; a stop asked for
// interrupts its long statements.
struct WorkConnection {
    DB db;
    WorkConnection(AppContext& ctx, TransferWorker& worker) : db(ctx.db.path(), ctx.settings, ctx.clock) {
        worker.watch(db.conn());
        // Its writes, like the window's, make the whole-file check give way.
        file_check::let_writes_through(db.conn());
    }
};

// The window's connection after another connection wrote orders and customers: the search copy
// is read again (on its thread, when it was in use) and every page hears of the change.
void catch_up_after_import(DB& db) {
    SearchMirror& mirror = db.search_mirror();
    const bool in_use = mirror.loaded() || mirror.loading();
    mirror.invalidate();
    if (in_use) mirror.start_loading(db.path());
    ChangeSet changes;
    changes.topics = unsigned(Topic::Orders) | unsigned(Topic::Customers);
    db.changes().announce(changes);
}

QString reason_of(const std::exception& e) {
    if (const auto* t = dynamic_cast<const TransferError*>(&e)) return t->text();
    if (const auto* d = dynamic_cast<const DbError*>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}

Backups backups_of(AppContext& ctx) { return Backups(ctx.db, ctx.data_dir, ctx.clock, ctx.settings); }

// The save picker opens in the user's home folder, not in whatever folder the program was
// started from (on Windows that is the program's own folder).
QString in_home(const QString& name) { return QDir(QDir::homePath()).filePath(name); }

// The save picker's answer with the file type's extension when the name has none.
QString with_extension(const QString& path, const QString& ext) {
    return QFileInfo(path).suffix().isEmpty() ? path + ext : path;
}

}  // namespace

bool busy() { return running > 0; }

void backup(AppContext& ctx, QWidget* parent) {
    const Running guard;
    if (!ctx.is_admin()) {
        ctx.prompter.error(QStringLiteral("Это действие доступно только администратору."));
        return;
    }
    const QString proposed = QStringLiteral("zentaro_backup_") +
                             ctx.clock.now().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".db");
    const auto picked = ctx.prompter.pick_save_file(in_home(proposed), QStringLiteral("SQLite (*.db)"));
    if (!picked || picked->isEmpty()) return;
    const QString target = with_extension(*picked, QStringLiteral(".db"));
    try {
        work_dialog::run(parent, true, [&](TransferWorker& worker) {
            WorkConnection own(ctx, worker);
            // The pages are most of the work; the check of the copy follows.
            worker.begin_step(0, 0.7, QStringLiteral("Создание резервной копии…"));
            Backups(own.db, ctx.data_dir, ctx.clock, ctx.settings).backup_to(target, worker.progress());
        });
    } catch (const TransferCancelled&) {
        return;
    } catch (const std::exception& e) {
        ctx.prompter.error(reason_of(e));
        return;
    }
    ctx.prompter.info(QStringLiteral("Резервная копия создана:\n") + target);
}

void restore_database(AppContext& ctx, QWidget* parent, const std::function<void()>& sign_out) {
    const Running guard;
    if (!ctx.is_admin()) {
        ctx.prompter.error(QStringLiteral("Восстановление доступно только администратору."));
        return;
    }
    // The copies the program keeps itself are the ones restored most often.
    const QStringList picked = ctx.prompter.pick_open_files(QStringLiteral("Резервная копия SQLite (*.db)"), false,
                                                            backups_of(ctx).backups_dir());
    if (picked.isEmpty() || picked.first().isEmpty()) return;

    const QString failed = QStringLiteral("Восстановление не выполнено: ");
    Backups backups = backups_of(ctx);
    // The staged copy is a whole copy of the data: it goes when the restore ends, either way.
    const struct Discard {
        const Backups& backups;
        ~Discard() { backups.discard_staging(); }
    } discard{backups};
    QString recovery;
    try {
        QString staged;
        // Only files other than the live one are read and written here.
        work_dialog::run(parent, true, [&](TransferWorker& worker) {
            worker.begin_step(0, 1, QStringLiteral("Проверка выбранной копии…"));
            staged = backups.stage_restore(picked.first(), worker.progress());
        });
        if (!ctx.prompter.ask_default_no(QStringLiteral(
                "Текущая база будет заменена выбранной копией. Перед заменой сохраним текущую базу. После "
                "восстановления потребуется вход с логином и паролем из копии. Продолжить?")))
            return;
        work_dialog::run(parent, true, [&](TransferWorker& worker) {
            WorkConnection own(ctx, worker);
            Backups live(own.db, ctx.data_dir, ctx.clock, ctx.settings);
            worker.begin_step(0, 0.5, QStringLiteral("Сохранение текущей базы…"));
            recovery = live.recovery_snapshot(worker.progress(), false);
            // The live file is replaced from here on: a stop is no longer possible.
            if (!worker.finish_from_here()) {
                QFile::remove(recovery);
                throw TransferCancelled();
            }
            live.rotate_backups(recovery);
            // The copy's pages, then its schema and search index brought up to date.
            worker.begin_step(0.5, 0.85, QStringLiteral("Восстановление базы…"));
            live.put_in_place(staged, recovery, worker.progress());
            live.discard_staging();
        });
    } catch (const TransferCancelled&) {
        return;
    } catch (const std::exception& e) {
        // A copy that failed halfway was put back: the window's copy of the search tables goes.
        ctx.db.search_mirror().invalidate();
        ctx.prompter.error(failed + reason_of(e));
        return;
    }
    // The window's connection sees the restored file; its search copy is of the old one.
    ctx.db.search_mirror().invalidate();
    ctx.prompter.info(QStringLiteral("База восстановлена. Предыдущая база сохранена:\n") + recovery +
                      QStringLiteral("\nВойдите повторно."));
    if (sign_out) sign_out();
}

void export_csv(AppContext& ctx, QWidget* parent) {
    const Running guard;
    if (!ctx.can(QString::fromLatin1(EXPORT_RIGHT))) {
        ctx.prompter.error(QStringLiteral("Для экспорта заказов нужно право «%1».")
                               .arg(permission_label(QString::fromLatin1(EXPORT_RIGHT))));
        return;
    }
    const QString proposed = QStringLiteral("repairs_") + date_str(ctx.clock) + QStringLiteral(".csv");
    const auto picked = ctx.prompter.pick_save_file(in_home(proposed), QStringLiteral("CSV (*.csv)"));
    if (!picked || picked->isEmpty()) return;
    const QString target = with_extension(*picked, QStringLiteral(".csv"));
    qint64 written = 0;
    try {
        work_dialog::run(parent, true, [&](TransferWorker& worker) {
            WorkConnection own(ctx, worker);
            worker.begin_step(0, 1, QStringLiteral("Экспорт заказов…"));
            written = OrderCsv(own.db).export_to(target, worker.progress());
        });
    } catch (const TransferCancelled&) {
        return;
    } catch (const std::exception& e) {
        ctx.prompter.error(QStringLiteral("Экспорт не выполнен: ") + reason_of(e));
        return;
    }
    ctx.prompter.info(QStringLiteral("Выгружено заказов: %1.\nФайл: %2").arg(written).arg(target));
}

void import_orders_csv(AppContext& ctx, QWidget* parent, const std::function<void()>& imported) {
    const Running guard;
    if (!ctx.is_admin()) {
        ctx.prompter.error(QStringLiteral("Импорт доступен только администратору."));
        return;
    }
    const QStringList picked = ctx.prompter.pick_open_files(QStringLiteral("Экспорт заказов CSV (*.csv)"), false);
    if (picked.isEmpty() || picked.first().isEmpty()) return;

    const QString failed = QStringLiteral("Импорт не выполнен: ");
    QString snapshot;
    data_import::ImportCounts counts;
    try {
        data_import::ReadResult read;
        work_dialog::run(parent, true, [&](TransferWorker& worker) {
            worker.begin_step(0, 1, QStringLiteral("Чтение файла…"));
            read = data_import::read_orders(picked.first(), STATUS_VALUES, worker.progress());
        });
        if (!read.errors.isEmpty()) {
            ctx.prompter.error(QStringLiteral("Импорт отменён. Исправьте ошибки:\n") +
                               read.errors.mid(0, 20).join(u'\n') + QStringLiteral("\nВсего ошибок: ") +
                               QString::number(read.errors.size()));
            return;
        }
        if (read.rows.empty()) {
            ctx.prompter.info(QStringLiteral("В файле нет заказов."));
            return;
        }
        if (!ctx.prompter.ask(QStringLiteral("Прочитано заказов: ") + QString::number(read.rows.size()) +
                              QStringLiteral(". Существующие номера будут пропущены. CSV не восстанавливает оплаты, "
                                             "начисления зарплаты, мастеров и вложения. Импортировать?")))
            return;
        const qint64 user_id = ctx.user_id();
        const QString now = now_str(ctx.clock);
        work_dialog::run(parent, true, [&](TransferWorker& worker) {
            // Years of orders held in memory are freed here, not on the window's thread.
            const struct Free {
                data_import::ReadResult& read;
                ~Free() { read = {}; }
            } free{read};
            WorkConnection own(ctx, worker);
            Backups backups(own.db, ctx.data_dir, ctx.clock, ctx.settings);
            worker.begin_step(0, 0.3, QStringLiteral("Сохранение копии до импорта…"));
            snapshot = backups.recovery_snapshot(worker.progress(), false);
            try {
                // Every row in one transaction of the work's connection.
                worker.begin_step(0.3, 1, QStringLiteral("Импорт заказов…"));
                counts = data_import::import_orders(own.db, read.rows, user_id, now, worker.progress());
            } catch (...) {
                // Called off: nothing was imported and the copy taken for it goes as well.
                if (worker.cancel_asked())
                    QFile::remove(snapshot);
                else
                    backups.rotate_backups(snapshot);
                throw;
            }
            backups.rotate_backups(snapshot);
        });
    } catch (const TransferCancelled&) {
        return;
    } catch (const std::exception& e) {
        ctx.prompter.error(failed + reason_of(e));
        return;
    }
    catch_up_after_import(ctx.db);
    if (imported) imported();
    ctx.prompter.info(QStringLiteral("Добавлено: %1. Пропущено дублей: %2.\nКопия до импорта: %3")
                          .arg(counts.added)
                          .arg(counts.skipped)
                          .arg(snapshot));
}

}  // namespace data_transfer
