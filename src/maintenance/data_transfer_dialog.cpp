#include "maintenance/data_transfer_dialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <memory>

#include "common/app_context.h"
#include "common/app_info.h"
#include "common/vocab.h"
#include "maintenance/backups.h"
#include "maintenance/data_import.h"
#include "maintenance/order_csv.h"
#include "store/permissions.h"

namespace data_transfer {
namespace {

int running = 0;

// Marks a maintenance action as running for as long as it lives.
struct Running {
    Running() { ++running; }
    ~Running() { --running; }
};

// A window-modal progress bar without a cancel button (no step of this work may stop halfway).
// It appears only when the work outlasts a moment, and while it runs the window keeps painting.
class WorkProgress {
public:
    WorkProgress(QWidget* parent, const QString& label) : parent_(parent), label_(label) { clock_.start(); }
    ~WorkProgress() { pause(); }

    void set_label(const QString& label) {
        label_ = label;
        if (dialog_) dialog_->setLabelText(label);
    }
    // Takes the bar away before a question, so it never stands behind the message box; the
    // next step of the work brings it back after a moment.
    void pause() {
        if (dialog_) dialog_->close();
        dialog_.reset();
        clock_.restart();
        last_ = -1000;
    }

    Progress callback() {
        return [this](qint64 done, qint64 total) { update(done, total); };
    }

private:
    static constexpr qint64 SHOW_AFTER_MS = 400;
    static constexpr qint64 PAINT_EVERY_MS = 40;

    void update(qint64 done, qint64 total) {
        const qint64 now = clock_.elapsed();
        if (now < SHOW_AFTER_MS || now - last_ < PAINT_EVERY_MS) return;
        last_ = now;
        if (!dialog_) {
            dialog_ = std::make_unique<QProgressDialog>(parent_);
            dialog_->setWindowTitle(APP_NAME);
            dialog_->setLabelText(label_);
            dialog_->setCancelButton(nullptr);
            dialog_->setWindowModality(Qt::WindowModal);
            dialog_->setMinimumWidth(380);
            dialog_->setAutoClose(false);
            dialog_->setAutoReset(false);
            dialog_->setMinimumDuration(0);
            dialog_->show();
        }
        if (total > 0) {
            if (dialog_->maximum() != 1000) dialog_->setRange(0, 1000);
            dialog_->setValue(int(qMin<qint64>(1000, done * 1000 / total)));
        } else if (dialog_->maximum() != 0) {
            dialog_->setRange(0, 0);  // a moving bar: how long is not known
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    QWidget* parent_;
    QString label_;
    std::unique_ptr<QProgressDialog> dialog_;
    QElapsedTimer clock_;
    qint64 last_ = -1000;
};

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
        WorkProgress progress(parent, QStringLiteral("Создание резервной копии…"));
        backups_of(ctx).backup_to(target, progress.callback());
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
        WorkProgress progress(parent, QStringLiteral("Проверка выбранной копии…"));
        const QString staged = backups.stage_restore(picked.first(), progress.callback());
        progress.pause();
        if (!ctx.prompter.ask_default_no(QStringLiteral(
                "Текущая база будет заменена выбранной копией. Перед заменой сохраним текущую базу. После "
                "восстановления потребуется вход с логином и паролем из копии. Продолжить?")))
            return;
        progress.set_label(QStringLiteral("Восстановление базы…"));
        recovery = backups.replace_live(staged, progress.callback());
    } catch (const std::exception& e) {
        ctx.prompter.error(failed + reason_of(e));
        return;
    }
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
        WorkProgress progress(parent, QStringLiteral("Экспорт заказов…"));
        written = OrderCsv(ctx.db).export_to(target, progress.callback());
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
        WorkProgress progress(parent, QStringLiteral("Чтение файла…"));
        const data_import::ReadResult read =
            data_import::read_orders(picked.first(), STATUS_VALUES, progress.callback());
        progress.pause();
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
        progress.set_label(QStringLiteral("Импорт заказов…"));
        snapshot = backups_of(ctx).recovery_snapshot(progress.callback());
        counts = data_import::import_orders(ctx.db, read.rows, ctx.user_id(), now_str(ctx.clock), progress.callback());
    } catch (const std::exception& e) {
        ctx.prompter.error(failed + reason_of(e));
        return;
    }
    if (imported) imported();
    ctx.prompter.info(QStringLiteral("Добавлено: %1. Пропущено дублей: %2.\nКопия до импорта: %3")
                          .arg(counts.added)
                          .arg(counts.skipped)
                          .arg(snapshot));
}

}  // namespace data_transfer
