/*
 * Plans the automatic copy on the caller's thread, then writes it there or on a thread of its own,
 * as the job says. Failures stay silent unless the copy proves damaged. The destructor raises
 * cancel_ before it joins, so the thread never outlives the object it uses.
 */
#include "app/auto_backup.h"

#include <QMetaObject>

#include "common/app_context.h"
#include "maintenance/backups.h"

AutoBackup::AutoBackup(AppContext& ctx, QObject* window, std::function<bool()> closing)
    : ctx_(ctx), window_(window), closing_(std::move(closing)) {}

AutoBackup::~AutoBackup() {
    cancel_ = true;
    finish();
}

void AutoBackup::warn_damaged() {
    ctx_.prompter.warning(QStringLiteral("Автоматическая резервная копия не сохранена.\n") + DAMAGED_COPY);
}

void AutoBackup::start() {
    finish();  // one copy at a time
    Backups::AutoBackupJob job;
    try {
        job = Backups(ctx_.db, ctx_.data_dir, ctx_.clock, ctx_.settings).plan_auto_backup();
    } catch (...) {
        return;
    }
    // Cleared after finish() has joined the earlier thread, so no running copy can miss its
    // cancel.
    cancel_ = false;
    if (job.same_thread) {
        try {
            Backups::write_auto_backup(job);
        } catch (const TransferError& e) {
            if (e.text() == DAMAGED_COPY) warn_damaged();
        } catch (...) {
        }
        return;
    }
    // The job is captured by value, because start() returns while the copy is still being written.
    thread_ = std::thread([this, job] {
        bool damaged = false;
        try {
            Backups::write_auto_backup(job, &cancel_);
        } catch (const TransferError& e) {
            damaged = e.text() == DAMAGED_COPY;
        } catch (...) {
        }
        // Told on the window's thread; dropped if the window is gone by then.
        if (damaged)
            QMetaObject::invokeMethod(
                window_,
                [this] {
                    if (!closing_()) warn_damaged();
                },
                Qt::QueuedConnection);
    });
}

void AutoBackup::finish() {
    if (thread_.joinable()) thread_.join();
}
