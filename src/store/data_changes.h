#pragma once
// What a committed write changed, told to whoever shows that data. The database connection
// collects the changed tables while a transaction runs and announces them once it commits, so
// a page learns of every write (its own, another page's, an import) from this one place and a
// rolled-back write announces nothing.
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <vector>

enum class Topic : unsigned {
    Orders = 1u << 0,     // orders, their lines, history, media
    Customers = 1u << 1,  // customer cards
    Stock = 1u << 2,      // inventory and its moves
    Cash = 1u << 3,       // the cash journal and technicians' payouts
    People = 1u << 4,     // users and their permissions
    Catalogs = 1u << 5,   // device types, models, issue templates
    Services = 1u << 6,   // the services catalogue
    Settings = 1u << 7,   // company details and templates
};
inline constexpr unsigned ALL_TOPICS = 0xFFu;

struct ChangeSet {
    unsigned topics = 0;
    std::vector<qint64> orders;  // ids of the order rows written (empty when too many to list)

    bool has(Topic t) const { return (topics & unsigned(t)) != 0; }
    // True when any of the given topics changed.
    bool any(std::initializer_list<Topic> ts) const {
        for (Topic t : ts)
            if (has(t)) return true;
        return false;
    }
    bool empty() const { return topics == 0; }
};

class DataChanges {
public:
    using Listener = std::function<void(const ChangeSet&)>;

    // Ends the subscription when destroyed; keep it as long as the listener's owner lives.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&&) noexcept = default;
        ~Subscription() { reset(); }
        void reset();

    private:
        friend class DataChanges;
        Subscription(std::weak_ptr<std::map<int, Listener>> listeners, int key)
            : listeners_(std::move(listeners)), key_(key) {}
        std::weak_ptr<std::map<int, Listener>> listeners_;
        int key_ = 0;
    };

    [[nodiscard]] Subscription subscribe(Listener listener);
    // Tells every listener, in the order they subscribed. A listener may subscribe or end a
    // subscription meanwhile.
    void announce(const ChangeSet& changes);

private:
    std::shared_ptr<std::map<int, Listener>> listeners_ = std::make_shared<std::map<int, Listener>>();
    int next_key_ = 1;
};
