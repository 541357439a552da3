#pragma once
// The check of the whole database file, off the window's thread. The start reads only what
// opening needs (SQLite refuses a file whose header is not its own or that is shorter than its
// header says; the schema routine reads the schema; a hot journal is set aside first); SQLite's quick check of every
// page runs afterwards on a thread of its own, through a read-only connection of its own, while people work. A million
// orders take seconds warm and tens of seconds after a reboot.
//
// With a rollback journal a reader keeps writers from committing. A connection that writes
// (the program's own DB) is therefore given let_writes_through(): when it has to wait for the
// lock, the check under way stops at once and starts again once the writes are through, so a
// save never waits on the check.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct sqlite3;

namespace file_check {

// Gives `conn` a busy handler that waits as long as DB::BUSY_TIMEOUT_MS and, while it waits,
// calls off a check under way so that the write goes through.
void let_writes_through(sqlite3* conn);

}  // namespace file_check

class FileCheck {
public:
    // Starts the check of the file at `path` at once.
    explicit FileCheck(const QString& path);
    // Calls the check off and waits for its thread (a moment: the check stops within a page).
    ~FileCheck();
    FileCheck(const FileCheck&) = delete;
    FileCheck& operator=(const FileCheck&) = delete;

    // The outcome once the check is over: empty for a sound file, else the first fault found.
    std::optional<QString> outcome() const;
    // Calls `done` on the thread of `context` with the outcome, once the check is over (at once
    // when it already is). Not called when the check is called off or `context` is gone.
    void when_done(QObject* context, std::function<void(const QString& problem)> done);
    // How many times the check stopped for a write and started again.
    int restarts() const { return restarts_; }

private:
    void run();
    // The quick check once; nullopt when it stopped for a write or was called off.
    std::optional<QString> check_once(sqlite3* conn);
    void finish(const QString& problem);
    // Waits until no write has asked for the file for a while; false when called off.
    bool wait_for_quiet();

    const QString path_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> restarts_{0};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<QString> outcome_;
    QPointer<QObject> context_;
    std::function<void(const QString&)> done_;
    std::thread thread_;
};
