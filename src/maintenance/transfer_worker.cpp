#include "maintenance/transfer_worker.h"

#include <sqlite3.h>

#include <algorithm>

namespace {
// SQLite asks the progress handler after about this many virtual machine instructions.
constexpr int HANDLER_INSTRUCTIONS = 100000;
}  // namespace

TransferWorker::TransferWorker(Job job, bool cancellable) : state_(cancellable ? RUNNING : COMMITTED) {
    thread_ = std::thread([this, job = std::move(job)] {
        try {
            job(*this);
            fraction_ = 1.0;
            succeeded_ = true;
            if (on_progress_for_tests) on_progress_for_tests(*this);
        } catch (...) {
            // A stop asked for while the work could still stop ends it as cancelled, whatever
            // failure the stop surfaced as (an interrupted statement, a rolled-back write).
            error_ =
                state_.load() == STOPPING ? std::make_exception_ptr(TransferCancelled()) : std::current_exception();
        }
        finished_ = true;
    });
}

TransferWorker::~TransferWorker() {
    // A thread that has told it finished touches nothing of this object any more; what is left
    // of it (its own end, which can take a while after a million rows) is not waited for.
    if (finished_.load()) {
        thread_.detach();
        return;
    }
    cancel();
    if (thread_.joinable()) thread_.join();
}

void TransferWorker::begin_step(double from, double to, const QString& label) {
    stop_if_asked();
    from_ = from;
    to_ = to;
    fraction_ = std::max(fraction_.load(), from);
    const std::lock_guard lock(label_mutex_);
    label_ = label;
}

Progress TransferWorker::progress() {
    return [this](qint64 done, qint64 total) { report(done, total); };
}

void TransferWorker::report(qint64 done, qint64 total) {
    if (total > 0) {
        const double share = std::clamp(double(done) / double(total), 0.0, 1.0);
        fraction_ = std::max(fraction_.load(), from_ + (to_ - from_) * share);
    }
    if (on_progress_for_tests) on_progress_for_tests(*this);
    stop_if_asked();
}

void TransferWorker::stop_if_asked() {
    if (state_.load() == STOPPING) throw TransferCancelled();
}

void TransferWorker::watch(sqlite3* conn) {
    sqlite3_progress_handler(
        conn, HANDLER_INSTRUCTIONS,
        [](void* self) { return static_cast<TransferWorker*>(self)->state_.load() == STOPPING ? 1 : 0; }, this);
}

bool TransferWorker::finish_from_here() {
    int expected = RUNNING;
    return state_.compare_exchange_strong(expected, COMMITTED) || expected == COMMITTED;
}

void TransferWorker::cancel() {
    int expected = RUNNING;
    state_.compare_exchange_strong(expected, STOPPING);
}

QString TransferWorker::label() const {
    const std::lock_guard lock(label_mutex_);
    return label_;
}

void TransferWorker::rethrow() const {
    if (error_) std::rethrow_exception(error_);
}
