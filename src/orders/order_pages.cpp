#include "orders/order_pages.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include "store/db.h"
#include "store/search_index.h"
#include "store/stepper.h"

const char* OrderSort::reference_order(By by) {
    switch (by) {
        case By::Id:
            return "r.id";
        case By::Ticket:
            return "length(r.ticket_no), r.ticket_no";
        case By::Date:
            return "r.received_at";
        case By::Client:
            return "c.full_name";
        case By::Phone:
            return "c.phone";
        case By::Device:
            return "r.device_type";
        case By::Model:
            return "r.brand, r.model";
        case By::Status:
            return "r.status";
        case By::Master:
            return "ifnull(u.full_name,'')";
        case By::Cost:
            return "r.final_cost";
    }
    return "r.id";
}

namespace {

// The ids in the order of a column, read from its index (fixed statements only).
const char* ordered_ids_sql(OrderSort::By by) {
    switch (by) {
        case OrderSort::By::Ticket:
            return "SELECT id FROM repairs ORDER BY length(ticket_no), ticket_no, id";
        case OrderSort::By::Date:
            return "SELECT id FROM repairs ORDER BY received_at, id";
        case OrderSort::By::Device:
            return "SELECT id FROM repairs ORDER BY device_type, id";
        case OrderSort::By::Model:
            return "SELECT id FROM repairs ORDER BY brand, model, id";
        case OrderSort::By::Cost:
            return "SELECT id FROM repairs ORDER BY final_cost, id";
        default:
            return nullptr;
    }
}

// Positions of the copy sorted by a rank per position, ties by id: a counting sort over the
// copy's own id order, so a million orders take two passes.
std::vector<quint32> by_rank(const std::vector<quint32>& rank, quint32 ranks) {
    std::vector<quint32> start(size_t(ranks) + 1, 0);
    for (const quint32 r : rank) ++start[r + 1];
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<quint32> out(rank.size());
    for (size_t p = 0; p < rank.size(); ++p) out[start[rank[p]]++] = quint32(p);
    return out;
}

// The rank of each text among the distinct texts, in byte order (as SQLite's BINARY collation).
template <class TextOf>
std::vector<quint32> text_ranks(size_t count, TextOf text_of, quint32& ranks) {
    std::vector<std::string_view> texts(count);
    for (size_t i = 0; i < count; ++i) texts[i] = text_of(i);
    std::vector<std::string_view> distinct = texts;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<quint32> rank(count);
    for (size_t i = 0; i < count; ++i)
        rank[i] = quint32(std::lower_bound(distinct.begin(), distinct.end(), texts[i]) - distinct.begin());
    ranks = quint32(distinct.size());
    return rank;
}

std::vector<quint32> by_customer(const SearchMirror& mirror, bool phone) {
    const auto& customers = mirror.customers();
    quint32 ranks = 0;
    const std::vector<quint32> customer_rank = text_ranks(
        customers.size(), [&](size_t i) { return phone ? mirror.phone(customers[i]) : mirror.name(customers[i]); },
        ranks);
    const auto& orders = mirror.orders();
    std::vector<quint32> rank(orders.size(), ranks);  // an order without its customer last (never listed)
    if (customers.empty()) return by_rank(rank, ranks + 1);
    // Customer ids are dense in practice: their ranks by id in a table, else found by id.
    const qint64 lo = customers.front().id, hi = customers.back().id;
    std::vector<quint32> by_id;
    if (lo >= 0 && quint64(hi - lo) <= 4 * customers.size() + 1024) {
        by_id.assign(size_t(hi - lo) + 1, ranks);
        for (size_t i = 0; i < customers.size(); ++i) by_id[size_t(customers[i].id - lo)] = customer_rank[i];
    }
    for (size_t p = 0; p < orders.size(); ++p) {
        const qint64 id = orders[p].customer;
        if (!by_id.empty()) {
            if (id >= lo && id <= hi) rank[p] = by_id[size_t(id - lo)];
            continue;
        }
        const auto it = std::lower_bound(customers.begin(), customers.end(), id,
                                         [](const SearchMirror::Customer& c, qint64 v) { return c.id < v; });
        if (it != customers.end() && it->id == id) rank[p] = customer_rank[size_t(it - customers.begin())];
    }
    return by_rank(rank, ranks + 1);
}

std::vector<quint32> by_status(const SearchMirror& mirror) {
    const auto& orders = mirror.orders();
    // The copy holds few distinct statuses: rank those, then every order by its status's rank.
    std::vector<std::string_view> statuses;
    for (qint32 i = 0; i < mirror.status_count(); ++i) statuses.push_back(mirror.status_text(i));
    quint32 ranks = 0;
    const std::vector<quint32> status_rank = text_ranks(
        statuses.size() + 1, [&](size_t i) { return i < statuses.size() ? statuses[i] : std::string_view(); }, ranks);
    std::vector<quint32> rank(orders.size());
    for (size_t p = 0; p < orders.size(); ++p)
        rank[p] = status_rank[orders[p].status >= 0 ? size_t(orders[p].status) : statuses.size()];
    return by_rank(rank, ranks);
}

using Users = std::vector<std::pair<qint64, std::string>>;

// Every user's name by id. An order without a technician, or with one who is no longer a user,
// shows an empty name.
Users read_users(DB& db) {
    Users users;
    Stepper st(db, "SELECT id, coalesce(full_name, '') FROM users ORDER BY id");
    while (st.step()) users.emplace_back(st.integer(0), std::string(st.text(1)));
    return users;
}

std::string_view user_name(const Users& users, qint64 id) {
    const auto it =
        std::lower_bound(users.begin(), users.end(), id, [](const auto& u, qint64 v) { return u.first < v; });
    return it != users.end() && it->first == id ? std::string_view(it->second) : std::string_view();
}

std::vector<quint32> by_master(const Users& users, const SearchMirror& mirror) {
    quint32 ranks = 0;
    const std::vector<quint32> user_rank = text_ranks(
        users.size() + 1, [&](size_t i) { return i < users.size() ? std::string_view(users[i].second) : ""; }, ranks);
    const quint32 nobody = user_rank[users.size()];
    const auto& orders = mirror.orders();
    std::vector<quint32> rank(orders.size(), nobody);
    for (size_t p = 0; p < orders.size(); ++p) {
        const auto it = std::lower_bound(users.begin(), users.end(), orders[p].master,
                                         [](const auto& u, qint64 id) { return u.first < id; });
        if (it != users.end() && it->first == orders[p].master) rank[p] = user_rank[size_t(it - users.begin())];
    }
    return by_rank(rank, ranks);
}

std::vector<quint32> by_index(DB& db, const SearchMirror& mirror, OrderSort::By by) {
    const auto& orders = mirror.orders();
    std::vector<quint32> out;
    out.reserve(orders.size());
    Stepper st(db, ordered_ids_sql(by));
    // Ids come in column order: each is found in the copy by id.
    while (st.step()) {
        const qint64 id = st.integer(0);
        const auto it = std::lower_bound(orders.begin(), orders.end(), id,
                                         [](const SearchMirror::Order& o, qint64 v) { return o.id < v; });
        if (it != orders.end() && it->id == id) out.push_back(quint32(it - orders.begin()));
    }
    return out;
}

// Whether order a comes before order b in the column's order: NULL first, then SQLite's own
// comparison, ties by id, as ORDER BY does. Built from fixed fragments only ("%" stands for the
// table's alias); empty for a column of the copy.
std::string before_sql(OrderSort::By by) {
    std::vector<std::string> keys;
    switch (by) {
        case OrderSort::By::Ticket:
            keys = {"length(%.ticket_no)", "%.ticket_no"};
            break;
        case OrderSort::By::Date:
            keys = {"%.received_at"};
            break;
        case OrderSort::By::Device:
            keys = {"%.device_type"};
            break;
        case OrderSort::By::Model:
            keys = {"%.brand", "%.model"};
            break;
        case OrderSort::By::Cost:
            keys = {"%.final_cost"};
            break;
        default:
            return {};
    }
    auto of = [](std::string key, char alias) {
        for (char& ch : key)
            if (ch == '%') ch = alias;
        return key;
    };
    std::string sql = "SELECT CASE ";
    for (const std::string& k : keys) {
        const std::string ka = of(k, 'a'), kb = of(k, 'b');
        sql += "WHEN " + ka + " IS NOT " + kb + " THEN (" + ka + " IS NULL OR (" + kb + " IS NOT NULL AND " + ka +
               " < " + kb + ")) ";
    }
    return sql + "ELSE a.id < b.id END FROM repairs a, repairs b WHERE a.id = ? AND b.id = ?";
}

const SearchMirror::Order* order_of(const SearchMirror& mirror, qint64 id) {
    const auto& orders = mirror.orders();
    const auto it = std::lower_bound(orders.begin(), orders.end(), id,
                                     [](const SearchMirror::Order& o, qint64 v) { return o.id < v; });
    return it != orders.end() && it->id == id ? &*it : nullptr;
}

// The key of an order in a column of the copy; none for an order without its customer, which
// sorts after all others (it is never listed).
std::optional<std::string_view> copy_key(const SearchMirror& mirror, const Users& users, OrderSort::By by, qint64 id) {
    const SearchMirror::Order* o = order_of(mirror, id);
    if (!o) return std::nullopt;
    if (by == OrderSort::By::Status) return mirror.status_text(o->status);
    if (by == OrderSort::By::Master) return user_name(users, o->master);
    const auto& customers = mirror.customers();
    const auto it = std::lower_bound(customers.begin(), customers.end(), o->customer,
                                     [](const SearchMirror::Customer& c, qint64 v) { return c.id < v; });
    if (it == customers.end() || it->id != o->customer) return std::nullopt;
    return by == OrderSort::By::Phone ? mirror.phone(*it) : mirror.name(*it);
}

// The ids of a set of orders, for a test by id: a table over the id range (ids are dense in
// practice), a sorted list otherwise.
class IdSet {
public:
    IdSet(qint64 lo, qint64 hi, size_t expected) : lo_(lo) {
        if (lo >= 0 && hi >= lo && quint64(hi - lo) <= 4 * expected + 1024) dense_.assign(size_t(hi - lo) + 1, 0);
    }
    void add(qint64 id) {
        if (!dense_.empty())
            dense_[size_t(id - lo_)] = 1;
        else
            sparse_.push_back(id);
    }
    void done() { std::sort(sparse_.begin(), sparse_.end()); }
    bool has(qint64 id) const {
        if (!dense_.empty()) return id >= lo_ && quint64(id - lo_) < dense_.size() && dense_[size_t(id - lo_)];
        return std::binary_search(sparse_.begin(), sparse_.end(), id);
    }

private:
    qint64 lo_;
    std::vector<quint8> dense_;
    std::vector<qint64> sparse_;
};

}  // namespace

bool OrderOrderings::patch(DB& db, const SearchMirror& mirror, OrderSort::By by, Cached& c) {
    std::vector<qint64> moved, customers;
    if (!c.valid || !mirror.changes_since(c.version, moved, customers)) return false;
    const bool by_customer = by == OrderSort::By::Client || by == OrderSort::By::Phone;
    if (by_customer && !customers.empty()) {
        // A customer's new name or phone moves all of their orders.
        std::sort(customers.begin(), customers.end());
        for (const SearchMirror::Order& o : mirror.orders())
            if (std::binary_search(customers.begin(), customers.end(), o.customer)) moved.push_back(o.id);
    }
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    if (moved.size() > 2000) return false;  // as quick to read the whole order again
    c.ids.erase(std::remove_if(c.ids.begin(), c.ids.end(),
                               [&](qint64 id) { return std::binary_search(moved.begin(), moved.end(), id); }),
                c.ids.end());
    std::optional<Stepper> st;
    if (const std::string sql = before_sql(by); !sql.empty()) st.emplace(db, sql.c_str());
    auto before = [&](qint64 a, qint64 b) {
        if (st) {
            st->reset();
            st->bind_integer(1, a);
            st->bind_integer(2, b);
            return st->step() && st->integer(0) != 0;
        }
        const auto ka = copy_key(mirror, users_, by, a), kb = copy_key(mirror, users_, by, b);
        if (ka != kb) return kb.has_value() && (!ka || *ka < *kb);
        return a < b;
    };
    for (const qint64 id : moved) {
        if (!order_of(mirror, id)) continue;  // deleted
        c.ids.insert(std::lower_bound(c.ids.begin(), c.ids.end(), id, before), id);
    }
    return true;
}

const std::vector<qint64>& OrderOrderings::of(DB& db, const SearchMirror& mirror, OrderSort::By by) {
    Cached& c = cached_[int(by)];
    take_prepared(by, c);
    // The technicians' names live outside the copy: a renamed user reads their order afresh.
    bool users_changed = false;
    if (by == OrderSort::By::Master) {
        Users users = read_users(db);
        users_changed = users != users_;
        users_ = std::move(users);
    }
    if (!users_changed && c.valid && c.version == mirror.version()) return c.ids;
    if (users_changed || !patch(db, mirror, by, c)) {
        std::vector<quint32> positions;
        switch (by) {
            case OrderSort::By::Client:
            case OrderSort::By::Phone:
                positions = by_customer(mirror, by == OrderSort::By::Phone);
                break;
            case OrderSort::By::Status:
                positions = by_status(mirror);
                break;
            case OrderSort::By::Master:
                positions = by_master(users_, mirror);
                break;
            case OrderSort::By::Id:
                positions.resize(mirror.orders().size());
                for (size_t p = 0; p < positions.size(); ++p) positions[p] = quint32(p);
                break;
            default:
                positions = by_index(db, mirror, by);
        }
        c.ids.resize(positions.size());
        for (size_t k = 0; k < positions.size(); ++k) c.ids[k] = mirror.orders()[positions[k]].id;
    }
    c.valid = true;
    c.version = mirror.version();
    return c.ids;
}

namespace {

// The ids of the matching orders, ascending. A million orders are matched on a few threads at
// once, each over its own stretch of the copy (the copy and the matcher are only read).
std::vector<qint64> matching_ids(const SearchMirror& mirror, const OrderMatcher& matcher) {
    const auto& orders = mirror.orders();
    constexpr size_t STRETCH = 100000;
    const size_t threads =
        std::clamp<size_t>(orders.size() / STRETCH, 1, std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4));
    std::vector<std::vector<qint64>> found(threads);
    auto match = [&](size_t t) {
        const size_t begin = orders.size() * t / threads, end = orders.size() * (t + 1) / threads;
        for (size_t p = begin; p < end; ++p)
            if (matcher.matches(p)) found[t].push_back(orders[p].id);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(match, t);
    match(0);
    for (std::thread& h : helpers) h.join();
    size_t count = 0;
    for (const auto& f : found) count += f.size();
    std::vector<qint64> ids;
    ids.reserve(count);
    for (const auto& f : found) ids.insert(ids.end(), f.begin(), f.end());
    return ids;
}

}  // namespace

OrderPages::OrderPages(DB& db, OrderListQuery query, OrderSort sort, OrderOrderings& orderings)
    : db_(db), query_(std::move(query)), sort_(sort) {
    SearchMirror& mirror = db_.search_mirror();
    mirror.ensure_loaded(db_);
    version_ = mirror.version();
    const OrderMatcher matcher(mirror, query_);
    const auto& orders = mirror.orders();
    if (orders.empty()) return;
    std::vector<qint64> matching = matching_ids(mirror, matcher);
    if (sort_.by == OrderSort::By::Id) {
        // The copy is in id order already.
        if (sort_.descending) std::reverse(matching.begin(), matching.end());
        ids_ = std::move(matching);
        return;
    }
    // Then taken in the column's order: both passes run through memory in order.
    IdSet listed(orders.front().id, orders.back().id, orders.size());
    for (const qint64 id : matching) listed.add(id);
    listed.done();
    ids_.reserve(matching.size());
    const std::vector<qint64>& order = orderings.of(db_, mirror, sort_.by);
    if (sort_.descending) {
        for (size_t k = order.size(); k-- > 0;)
            if (listed.has(order[k])) ids_.push_back(order[k]);
    } else {
        for (const qint64 id : order)
            if (listed.has(id)) ids_.push_back(id);
    }
}

std::shared_ptr<OrderPages> OrderPages::after_writes(const OrderPages& before) {
    if (before.sort_.by != OrderSort::By::Id) return nullptr;
    SearchMirror& mirror = before.db_.search_mirror();
    std::vector<qint64> moved, customers;
    if (!mirror.changes_since(before.version_, moved, customers)) return nullptr;
    if (!customers.empty()) {
        // A customer's new name or phone may bring their orders into a search or take them out.
        std::sort(customers.begin(), customers.end());
        for (const SearchMirror::Order& o : mirror.orders())
            if (std::binary_search(customers.begin(), customers.end(), o.customer)) moved.push_back(o.id);
    }
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    if (moved.size() > 2000) return nullptr;
    std::shared_ptr<OrderPages> after(new OrderPages(before.db_, before.query_, before.sort_));
    after->version_ = mirror.version();
    after->ids_.reserve(before.ids_.size() + moved.size());
    for (const qint64 id : before.ids_)
        if (!std::binary_search(moved.begin(), moved.end(), id)) after->ids_.push_back(id);
    const OrderMatcher matcher(mirror, before.query_);
    const auto& orders = mirror.orders();
    const bool descending = before.sort_.descending;
    for (const qint64 id : moved) {
        const auto it = std::lower_bound(orders.begin(), orders.end(), id,
                                         [](const SearchMirror::Order& o, qint64 v) { return o.id < v; });
        if (it == orders.end() || it->id != id || !matcher.matches(size_t(it - orders.begin()))) continue;
        auto& ids = after->ids_;
        ids.insert(descending ? std::lower_bound(ids.begin(), ids.end(), id, std::greater<>())
                              : std::lower_bound(ids.begin(), ids.end(), id),
                   id);
    }
    return after;
}

int OrderPages::row_of(qint64 id) const {
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    return it == ids_.end() ? -1 : int(it - ids_.begin());
}

void OrderPages::read(int first, int n, OrderRows& rows) const {
    first = std::max(0, first);
    const int last = std::min(count(), first + std::max(0, n));
    if (first >= last) return;
    const std::vector<qint64> ids(ids_.begin() + first, ids_.begin() + last);
    OrderRows found;
    OrderCursor::read_by_ids(db_, ids, found);
    // Each position keeps its order, also when one was deleted meanwhile.
    int f = 0;
    for (const qint64 id : ids) {
        if (f < found.size() && found.id(f) == id) {
            std::array<std::string_view, OrderRows::FIELD_COUNT> texts;
            for (int i = 0; i < OrderRows::FIELD_COUNT; ++i) texts[size_t(i)] = found.raw(f, OrderRows::Field(i));
            rows.append(id, found.final_cost(f), found.master_id(f), texts);
            ++f;
        } else {
            rows.append(id, 0, std::nullopt, {});
        }
    }
}
