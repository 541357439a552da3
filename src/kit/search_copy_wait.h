#pragma once
// The order search and the customer suggestions scan an in-memory copy of the search tables,
// which is read on a thread of its own from sign-in on (about a second on a million orders). A
// search asked for while that read is under way waits for it here instead of stopping the
// window: typing goes on, and the last search asked for runs as soon as the copy is in.
#include <QObject>
#include <QTimer>
#include <functional>

class DB;

class SearchCopyWait : public QObject {
public:
    SearchCopyWait(DB& db, QObject* parent);

    // Runs `search` now when the copy is not being read, else once it is; a search still waiting
    // is replaced by the new one.
    void run(std::function<void()> search);
    // Drops a search still waiting.
    void cancel();
    // Whether run() would wait now (the copy is being read).
    bool would_wait() const;
    bool waiting() const { return bool(pending_); }

private:
    void poll();

    DB& db_;
    QTimer timer_;
    std::function<void()> pending_;
};
