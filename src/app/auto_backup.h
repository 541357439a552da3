#pragma once
// The automatic copy of the database after sign-in, on a thread of its own (a million orders take
// seconds to copy and check). A copy that cannot be written is dropped without a word and the
// copies already kept stay. A copy that fails its check after writing is dropped too, but said:
// it points at damage in the live file, which the user must hear of while the good copies are
// still there.
#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

struct AppContext;

class AutoBackup {
public:
    // The warning about a damaged copy is told on `window`'s thread, unless `closing` says by
    // then that the window is going.
    AutoBackup(AppContext& ctx, QObject* window, std::function<bool()> closing);
    // Stops the copy under way, if any, and waits for it.
    ~AutoBackup();
    AutoBackup(const AutoBackup&) = delete;
    AutoBackup& operator=(const AutoBackup&) = delete;

    // Starts a copy when one is due (one copy at a time).
    void start();
    // Waits until the copy under way, if any, is written and checked.
    void finish();

private:
    void warn_damaged();

    AppContext& ctx_;
    QObject* window_;
    std::function<bool()> closing_;
    std::thread thread_;
    std::atomic<bool> cancel_{false};
};
