#include "orders/order_matcher.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/search_index.h"

// Which customers exist and which of them match the search, by id. Ids are dense in practice
// (AUTOINCREMENT), so a table indexed by id serves; a file with far-flung ids (typed in by hand)
// falls back to a hash.
class OrderMatcher::CustomerHits {
public:
    static constexpr quint8 ABSENT = 0, PRESENT = 1, HIT = 2;

    CustomerHits(const SearchMirror& mirror, std::string_view needle) {
        const auto& all = mirror.customers();
        if (all.empty()) return;
        const qint64 lo = all.front().id, hi = all.back().id;  // by id, ascending
        auto hit = [&](const SearchMirror::Customer& c) -> quint8 {
            return (!c.name_null && search_text::contains(mirror.folded_name(c), needle)) ||
                           (!c.phone_null && search_text::contains(mirror.folded_phone(c), needle))
                       ? HIT
                       : PRESENT;
        };
        if (lo >= 0 && quint64(hi - lo) <= 4 * all.size() + 1024) {
            lo_ = lo;
            dense_.assign(size_t(hi - lo) + 1, ABSENT);
            for (const auto& c : all) dense_[size_t(c.id - lo)] = hit(c);
        } else {
            for (const auto& c : all) sparse_.emplace(c.id, hit(c));
        }
    }

    quint8 at(qint64 id) const {
        if (!dense_.empty()) return id >= lo_ && quint64(id - lo_) < dense_.size() ? dense_[size_t(id - lo_)] : ABSENT;
        const auto it = sparse_.find(id);
        return it == sparse_.end() ? ABSENT : it->second;
    }

private:
    qint64 lo_ = 0;
    std::vector<quint8> dense_;
    std::unordered_map<qint64, quint8> sparse_;
};

struct OrderTextFinder {
    explicit OrderTextFinder(std::string_view needle) : find(needle) {}
    search_text::Finder find;
};

OrderMatcher::OrderMatcher(const SearchMirror& mirror, const OrderListQuery& query) : mirror_(mirror), query_(query) {
    const QString search = query_.search.trimmed();
    if (!search.isEmpty()) needle_ = search_text::fold(search);
    const std::string_view needle(needle_.constData(), size_t(needle_.size()));
    customers_ = std::make_unique<CustomerHits>(mirror, needle);
    // One searcher for the whole scan: a longer text skips most of each order's bytes.
    find_ = std::make_unique<OrderTextFinder>(needle);
    by_status_ = query_.status != STATUS_FILTER_ALL;
    if (by_status_) {
        const QByteArray status = query_.status.toUtf8();
        status_ = mirror.status_index(std::string_view(status.constData(), size_t(status.size())));
    }
}

OrderMatcher::~OrderMatcher() = default;

bool OrderMatcher::matches(size_t position) const {
    const SearchMirror::Order& o = mirror_.orders()[position];
    const quint8 customer = o.customer == SearchMirror::NONE ? CustomerHits::ABSENT : customers_->at(o.customer);
    if (customer == CustomerHits::ABSENT) return false;  // an order without its customer is not listed
    if (by_status_ && o.status != status_) return false;
    switch (query_.employee.kind) {
        case EmployeeFilter::Kind::All:
            break;
        case EmployeeFilter::Kind::Unassigned:
            if (o.master != SearchMirror::NONE) return false;
            break;
        case EmployeeFilter::Kind::User:
            if (o.master != query_.employee.user_id) return false;
            break;
    }
    if (query_.waiting_ids && !query_.waiting_ids->count(o.id)) return false;
    return needle_.isEmpty() || customer == CustomerHits::HIT || find_->find.in(mirror_.text(o));
}
