/*
 * Reads customers in descending id order, each call resuming below `before_`, the id where the
 * previous one stopped. Without a search text SQL does the paging; with one, the in-memory mirror
 * finds matching ids and the full rows are then read from the database.
 */
#include "reference/customer_search.h"

#include <algorithm>

#include "store/db.h"
#include "store/search_index.h"
#include "store/stepper.h"

namespace {

// `append_row()` reads these columns by position, in the order of the fields of `Customer`.
#define CUSTOMER_COLUMNS "SELECT id, full_name, phone, email, notes, phone2 FROM customers "

QString text_of(const Stepper& st, int i) {
    const std::string_view s = st.text(i);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

void append_row(const Stepper& st, std::vector<Customer>& out) {
    out.push_back({st.integer(0), text_of(st, 1), text_of(st, 2), text_of(st, 3), text_of(st, 4), text_of(st, 5)});
}

}  // namespace

// The length limit applies before trimming. A blank text leaves `needle_` empty, which selects the
// unfiltered path.
CustomerCursor::CustomerCursor(DB& db, const QString& search) : db_(db) {
    const QString text = search.left(SEARCH_MAX_LENGTH).trimmed();
    if (!text.isEmpty()) needle_ = search_text::fold(text);
}

int CustomerCursor::fetch(std::vector<Customer>& out, int limit) {
    if (at_end_ || limit <= 0) return 0;
    const size_t before_count = out.size();
    if (needle_.isEmpty()) {
        Stepper st(db_, CUSTOMER_COLUMNS "WHERE id < ? ORDER BY id DESC LIMIT ?");
        st.bind_integer(1, before_);
        st.bind_integer(2, limit);
        while (st.step()) append_row(st, out);
        const int got = int(out.size() - before_count);
        if (got > 0) before_ = out.back().id;
        // With exactly 200 customers the first full page does not set the end; the next call gets
        // 0 rows and does.
        if (got < limit) at_end_ = true;
        return got;
    }
    SearchMirror& mirror = db_.search_mirror();
    mirror.ensure_loaded(db_);
    const std::string_view needle(needle_.constData(), size_t(needle_.size()));
    const search_text::Finder find(needle);
    const auto& all = mirror.customers();
    // Finds the first id not below `before_`, so stepping back from it starts at the newest unread
    // customer. This needs the mirror sorted by ascending id.
    auto it = std::lower_bound(all.begin(), all.end(), before_,
                               [](const SearchMirror::Customer& c, qint64 v) { return c.id < v; });
    std::vector<qint64> ids;
    qint64 last = before_;
    bool exhausted = true;
    while (it != all.begin()) {
        const SearchMirror::Customer& c = *--it;
        // Misses advance the position too, so the next page does not scan them again.
        last = c.id;
        const bool hit = (!c.name_null && find.in(mirror.folded_name(c))) ||
                         (!c.phone_null && find.in(mirror.folded_phone(c))) || find.in(mirror.folded_more(c));
        if (!hit) continue;
        ids.push_back(c.id);
        if (int(ids.size()) == limit) {
            exhausted = false;
            break;
        }
    }
    read_by_ids(ids, out);
    before_ = last;
    if (exhausted) at_end_ = true;
    return int(out.size() - before_count);
}

// Keeps the order of `ids`; an id without a stored row is skipped.
void CustomerCursor::read_by_ids(const std::vector<qint64>& ids, std::vector<Customer>& out) {
    if (ids.empty()) return;
    Stepper st(db_, CUSTOMER_COLUMNS "WHERE id = ?");
    for (const qint64 id : ids) {
        st.reset();
        st.bind_integer(1, id);
        if (st.step()) append_row(st, out);
    }
}
