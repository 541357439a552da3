/*
 * Runs a job on a TransferWorker and holds the caller until it ends. A short sleep loop comes
 * first; if the work outlasts it, a modal box opens its own event loop and polls the worker by
 * timer. The worker is the only shared state: the box reads its progress and passes cancel
 * requests to it. The outcome travels through rethrow(), not through the dialog's result.
 */
#include "maintenance/work_dialog.h"

#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "common/app_info.h"

namespace work_dialog {
namespace {

// Work done within this time shows no box at all; the window waits that long at most.
constexpr auto QUIET = std::chrono::milliseconds(30);
constexpr int POLL_MS = 30;
constexpr int BAR_STEPS = 1000;

class WorkBox : public QDialog {
public:
    WorkBox(QWidget* parent, TransferWorker& worker, bool cancellable) : QDialog(parent), worker_(worker) {
        setWindowTitle(APP_NAME);
        setWindowModality(Qt::WindowModal);
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        setMinimumWidth(420);
        auto* column = new QVBoxLayout(this);
        label_ = new QLabel(this);
        label_->setObjectName(QStringLiteral("workLabel"));
        column->addWidget(label_);
        bar_ = new QProgressBar(this);
        bar_->setObjectName(QStringLiteral("workBar"));
        bar_->setRange(0, BAR_STEPS);
        column->addWidget(bar_);
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
        cancel_->setObjectName(QStringLiteral("workCancel"));
        cancel_->setVisible(cancellable);
        connect(cancel_, &QPushButton::clicked, this, [this] { stop(); });
        row->addWidget(cancel_);
        column->addLayout(row);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { poll(); });
        timer->start(POLL_MS);
        // Fills the box before it is first shown. If the work has just ended, accept() comes too
        // early to end exec(), and the next timer tick closes the box.
        poll();
    }

    // Esc and the window's close button call the work off when it may be, and never just hide
    // the box while the work goes on.
    void reject() override { stop(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        // An accepted close event would hide the box while the job runs; only poll() may close it.
        event->ignore();
        stop();
    }

private:
    void stop() {
        if (!worker_.can_cancel()) return;
        // This only asks the worker to stop. The box stays, showing "Отмена…", until the worker
        // reports that it has finished.
        worker_.cancel();
        poll();
    }
    void poll() {
        if (worker_.finished()) {
            accept();
            return;
        }
        label_->setText(worker_.cancel_asked() ? QStringLiteral("Отмена…") : worker_.label());
        // The bar counts in whole steps: a fraction of 0.425 becomes 425 of 1000.
        bar_->setValue(int(worker_.fraction() * BAR_STEPS));
        cancel_->setEnabled(worker_.can_cancel());
    }

    TransferWorker& worker_;
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

}  // namespace

void run(QWidget* parent, bool cancellable, const TransferWorker::Job& job) {
    TransferWorker worker(job, cancellable);
    const auto until = std::chrono::steady_clock::now() + QUIET;
    while (!worker.finished() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!worker.finished()) {
        // The inner scope destroys the box before rethrow(), so a failure is never reported with
        // the box still open, and the worker outlives the reference the box holds.
        WorkBox box(parent, worker, cancellable);
        box.exec();
    }
    worker.rethrow();
}

}  // namespace work_dialog
