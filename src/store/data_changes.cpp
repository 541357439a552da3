#include "store/data_changes.h"

void DataChanges::Subscription::reset() {
    if (auto l = listeners_.lock()) l->erase(key_);
    listeners_.reset();
}

DataChanges::Subscription DataChanges::subscribe(Listener listener) {
    const int key = next_key_++;
    listeners_->emplace(key, std::move(listener));
    return Subscription(listeners_, key);
}

void DataChanges::announce(const ChangeSet& changes) {
    if (changes.empty()) return;
    // Walk by key so that listeners added or removed meanwhile do not upset the walk.
    const auto keep = listeners_;
    for (int key = 0;;) {
        const auto it = keep->upper_bound(key);
        if (it == keep->end()) break;
        key = it->first;
        const Listener listener = it->second;
        listener(changes);
    }
}
