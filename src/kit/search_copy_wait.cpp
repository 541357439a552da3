/*
 * Runs a search at once or keeps the latest one until a 20 ms timer finds the copy loaded.
 */
#include "kit/search_copy_wait.h"

#include "store/db.h"
#include "store/search_index.h"

namespace {
constexpr int POLL_MS = 20;
}

SearchCopyWait::SearchCopyWait(DB& db, QObject* parent) : QObject(parent), db_(db) {
    timer_.setInterval(POLL_MS);
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
}

void SearchCopyWait::run(std::function<void()> search) {
    if (!would_wait()) {
        // An older search still waiting must not run after this newer one.
        cancel();
        search();
        return;
    }
    pending_ = std::move(search);
    timer_.start();
}

void SearchCopyWait::cancel() {
    pending_ = nullptr;
    timer_.stop();
}

bool SearchCopyWait::would_wait() const { return db_.search_mirror().loading(); }

void SearchCopyWait::poll() {
    if (would_wait()) return;
    timer_.stop();
    // The member is emptied before the call, because the search may call run() again and leave a
    // new one waiting.
    const std::function<void()> search = std::move(pending_);
    pending_ = nullptr;
    if (search) search();
}
