#include "orders/customer_matcher.h"

#include <queue>
#include <string>

#include "common/clock.h"
#include "store/db.h"
#include "store/search_index.h"
#include "store/stepper.h"

std::vector<CustomerChoice> CustomerMatcher::suggest(DB& db, Source source, const QString& text) {
    const QString t = text.trimmed();
    std::vector<CustomerChoice> out;
    if (t.size() < MIN_TEXT) return out;
    // One pass over the folded names (or phones) keeps the first twelve by the stored text's
    // byte order, as ORDER BY would sort them; the ties by id.
    const QByteArray needle = search_text::fold(t);
    const std::string_view n(needle.constData(), size_t(needle.size()));
    const int key = source == Source::Name ? 1 : 2;
    const int folded = source == Source::Name ? 3 : 4;
    using Entry = std::pair<std::string, qint64>;
    std::priority_queue<Entry> best;  // the largest on top, dropped when a smaller one comes
    Stepper st(db, "SELECT customer_id, full_name, phone, folded_name, folded_phone FROM search_customers");
    while (st.step()) {
        if (st.is_null(folded) || !search_text::contains(st.text(folded), n)) continue;
        const std::string_view k = st.text(key);
        const qint64 id = st.integer(0);
        if (int(best.size()) == MAX_SUGGESTIONS) {
            const Entry& top = best.top();
            if (k > std::string_view(top.first) || (k == std::string_view(top.first) && id > top.second)) continue;
            best.pop();
        }
        best.emplace(std::string(k), id);
    }
    std::vector<qint64> ids(best.size());
    for (size_t i = best.size(); i-- > 0; best.pop()) ids[i] = best.top().second;
    for (const qint64 id : ids)
        if (const auto r = db.one("SELECT id, full_name, phone, email FROM customers WHERE id = ?", {id}))
            out.push_back({r->integer(u"id"), r->text(u"full_name"), r->text(u"phone"), r->text(u"email")});
    return out;
}

qint64 CustomerMatcher::get_or_create(DB& db, const Clock& clock, std::optional<qint64> selected, const QString& name,
                                      const QString& phone, const QString& email) {
    if (selected && db.one("SELECT id FROM customers WHERE id = ?", {*selected})) {
        db.exec("UPDATE customers SET full_name = ?, phone = ?, email = ? WHERE id = ?",
                {name, phone, email, *selected});
        return *selected;
    }
    if (const auto same_phone =
            db.one("SELECT id FROM customers WHERE trim(phone) = ? ORDER BY id LIMIT 1", {phone.trimmed()})) {
        const qint64 id = same_phone->integer(u"id");
        db.exec("UPDATE customers SET full_name = ?, email = ? WHERE id = ?", {name, email, id});
        return id;
    }
    return db
        .exec("INSERT INTO customers(full_name, phone, email, created_at) VALUES(?, ?, ?, ?)",
              {name, phone, email, now_str(clock)})
        .last_insert_id;
}
