#include "orders/order_pages.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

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
            return "coalesce(u.full_name, '')";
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
            return "SELECT id FROM repairs INDEXED BY repairs_list_ticket ORDER BY length(ticket_no), ticket_no, id";
        case OrderSort::By::Date:
            return "SELECT id FROM repairs INDEXED BY repairs_list_received ORDER BY received_at, id";
        case OrderSort::By::Device:
            return "SELECT id FROM repairs INDEXED BY repairs_list_device ORDER BY device_type, id";
        case OrderSort::By::Model:
            return "SELECT id FROM repairs INDEXED BY repairs_list_model ORDER BY brand, model, id";
        case OrderSort::By::Cost:
            return "SELECT id FROM repairs INDEXED BY repairs_list_cost ORDER BY final_cost, id";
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
    for (size_t p = 0; p < orders.size(); ++p) {
        const auto it = std::lower_bound(customers.begin(), customers.end(), orders[p].customer,
                                         [](const SearchMirror::Customer& c, qint64 id) { return c.id < id; });
        if (it != customers.end() && it->id == orders[p].customer)
            rank[p] = customer_rank[size_t(it - customers.begin())];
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

std::vector<quint32> by_master(DB& db, const SearchMirror& mirror) {
    // An order without a technician, or with one who is no longer a user, shows an empty name.
    std::vector<std::pair<qint64, std::string>> users;
    {
        Stepper st(db, "SELECT id, coalesce(full_name, '') FROM users ORDER BY id");
        while (st.step()) users.emplace_back(st.integer(0), std::string(st.text(1)));
    }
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
    while (st.step()) {
        const qint64 id = st.integer(0);
        const auto it = std::lower_bound(orders.begin(), orders.end(), id,
                                         [](const SearchMirror::Order& o, qint64 v) { return o.id < v; });
        if (it != orders.end() && it->id == id) out.push_back(quint32(it - orders.begin()));
    }
    return out;
}

}  // namespace

const std::vector<quint32>& OrderOrderings::of(DB& db, const SearchMirror& mirror, OrderSort::By by) {
    Cached& c = cached_[int(by)];
    // The technicians' names live outside the copy: read afresh each time (a few hundred users).
    if (c.version == mirror.version() && by != OrderSort::By::Master && !c.positions.empty()) return c.positions;
    switch (by) {
        case OrderSort::By::Client:
        case OrderSort::By::Phone:
            c.positions = by_customer(mirror, by == OrderSort::By::Phone);
            break;
        case OrderSort::By::Status:
            c.positions = by_status(mirror);
            break;
        case OrderSort::By::Master:
            c.positions = by_master(db, mirror);
            break;
        case OrderSort::By::Id:
            c.positions.resize(mirror.orders().size());
            for (size_t p = 0; p < c.positions.size(); ++p) c.positions[p] = quint32(p);
            break;
        default:
            c.positions = by_index(db, mirror, by);
    }
    c.version = mirror.version();
    return c.positions;
}

OrderPages::OrderPages(DB& db, OrderListQuery query, OrderSort sort, OrderOrderings& orderings)
    : db_(db), query_(std::move(query)), sort_(sort) {
    SearchMirror& mirror = db_.search_mirror();
    mirror.ensure_loaded(db_);
    const OrderMatcher matcher(mirror, query_);
    const auto& orders = mirror.orders();
    if (sort_.by == OrderSort::By::Id) {
        // The copy is in id order already.
        if (sort_.descending) {
            for (size_t p = orders.size(); p-- > 0;)
                if (matcher.matches(p)) ids_.push_back(orders[p].id);
        } else {
            for (size_t p = 0; p < orders.size(); ++p)
                if (matcher.matches(p)) ids_.push_back(orders[p].id);
        }
        return;
    }
    const std::vector<quint32>& order = orderings.of(db_, mirror, sort_.by);
    if (sort_.descending) {
        for (size_t k = order.size(); k-- > 0;)
            if (matcher.matches(order[k])) ids_.push_back(orders[order[k]].id);
    } else {
        for (const quint32 p : order)
            if (matcher.matches(p)) ids_.push_back(orders[p].id);
    }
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
