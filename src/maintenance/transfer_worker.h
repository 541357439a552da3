#pragma once
// Long maintenance work (a backup, a restore, the CSV export and import) on a thread of its own,
// so that the window keeps painting. The work opens connections of its own; the window's thread
// reads how far it is, asks it to stop, and learns how it ended.
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "maintenance/data_import.h"

struct sqlite3;

class TransferWorker {
public:
    using Job = std::function<void(TransferWorker&)>;

    // Starts `job` at once. A work that may be called off starts cancellable until it passes its
    // point of no return (finish_from_here).
    TransferWorker(Job job, bool cancellable);
    // Waits for the job (asking it to stop first when it still may).
    ~TransferWorker();
    TransferWorker(const TransferWorker&) = delete;
    TransferWorker& operator=(const TransferWorker&) = delete;

    // ---- Called by the job, on its thread ----

    // The next step fills the share [from, to] of the whole bar and is described by `label`.
    void begin_step(double from, double to, const QString& label);
    // The step's progress: done/total of the step (0 total: unknown). Throws TransferCancelled
    // once a stop was asked for and the work may still stop.
    Progress progress();
    void stop_if_asked();
    // Lets every long statement of `conn` be interrupted by a stop (it then fails with
    // SQLITE_INTERRUPT and the job ends as cancelled).
    void watch(sqlite3* conn);
    // From here on the work cannot be called off. False when a stop came first: the job then
    // undoes what it did and throws TransferCancelled.
    bool finish_from_here();

    // ---- Called on the window's thread ----

    void cancel();
    bool can_cancel() const { return state_.load() == RUNNING; }
    bool cancel_asked() const { return state_.load() == STOPPING; }
    bool finished() const { return finished_.load(); }
    // Of the whole work, 0 to 1; 1 once the job ended well.
    double fraction() const { return fraction_.load(); }
    QString label() const;
    // After finished(): throws what the job threw, TransferCancelled when it was stopped.
    void rethrow() const;

    // True once the job has ended well (it then reports a last time, with fraction() 1).
    bool succeeded() const { return succeeded_.load(); }

    // For tests: called on the job's thread at every progress report.
    static inline std::function<void(TransferWorker&)> on_progress_for_tests;

private:
    enum State { RUNNING, STOPPING, COMMITTED };
    void report(qint64 done, qint64 total);

    std::atomic<int> state_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> succeeded_{false};
    std::atomic<double> fraction_{0};
    double from_ = 0, to_ = 1;  // the job's thread only
    mutable std::mutex label_mutex_;
    QString label_;
    std::exception_ptr error_;  // written before finished_
    std::thread thread_;
};
