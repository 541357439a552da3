/*
 * Finds stored customers for the order form and decides which customer row an order is bound to.
 * suggest searches the in-memory mirror and reads only the chosen rows from the database.
 * get_or_create tries the selected customer, then the one phone_owner finds, then inserts a new
 * row; each path returns the id to store with the order.
 */
#include "orders/customer_matcher.h"

#include <queue>
#include <string>

#include "common/clock.h"
#include "store/db.h"
#include "store/search_index.h"

std::vector<CustomerChoice> CustomerMatcher::suggest(DB& db, Source source, const QString& text) {
    const QString t = text.trimmed();
    std::vector<CustomerChoice> out;
    if (t.size() < MIN_TEXT) return out;
    // One pass over the folded names (or phones) in memory keeps the first twelve by the stored text's
    // byte order, as ORDER BY would sort them; the ties by id.
    const QByteArray needle = search_text::fold(t);
    // A view into needle's bytes, so needle must stay alive and unchanged through the loop.
    const std::string_view n(needle.constData(), size_t(needle.size()));
    const bool by_name = source == Source::Name;
    using Entry = std::pair<std::string, qint64>;
    std::priority_queue<Entry> best;  // the largest on top, dropped when a smaller one comes
    SearchMirror& mirror = db.search_mirror();
    mirror.ensure_loaded(db);
    for (const SearchMirror::Customer& c : mirror.customers()) {
        if (by_name ? c.name_null : c.phone_null) continue;
        if (!search_text::contains(by_name ? mirror.folded_name(c) : mirror.folded_phone(c), n)) continue;
        const std::string_view k = by_name ? mirror.name(c) : mirror.phone(c);
        // With twelve held, the top is the worst of them. If it is ("Петров", 7), then ("Петров",
        // 9) is skipped, while ("Петров", 3) pushes it out.
        if (int(best.size()) == MAX_SUGGESTIONS) {
            const Entry& top = best.top();
            if (k > std::string_view(top.first) || (k == std::string_view(top.first) && c.id > top.second)) continue;
            best.pop();
        }
        best.emplace(std::string(k), c.id);
    }
    std::vector<qint64> ids(best.size());
    // The heap yields the largest first, so ids is filled from the back: three entries go to slots
    // 2, 1 and 0, which leaves them ascending.
    for (size_t i = best.size(); i-- > 0; best.pop()) ids[i] = best.top().second;
    // The loop keeps the order of ids, which a single query over the set would not promise. A
    // customer no longer in the table is dropped, so the list can be shorter.
    for (const qint64 id : ids)
        if (const auto r = db.one("SELECT id, full_name, phone, email FROM customers WHERE id = ?", {id}))
            out.push_back({r->integer(u"id"), r->text(u"full_name"), r->text(u"phone"), r->text(u"email")});
    return out;
}

std::optional<CustomerChoice> CustomerMatcher::phone_owner(DB& db, std::optional<qint64> selected,
                                                           const QString& phone) {
    // An existing selection ends the search even if another customer has this phone; a selected id
    // that is gone falls through to the phone.
    if (selected && db.one("SELECT id FROM customers WHERE id = ?", {*selected})) return std::nullopt;
    // Apart from the outer blanks the match is exact: "+7 900" and "+7900" are different phones.
    const auto r = db.one("SELECT id, full_name, phone, email FROM customers WHERE trim(phone) = ? ORDER BY id LIMIT 1",
                          {phone.trimmed()});
    if (!r) return std::nullopt;
    return CustomerChoice{r->integer(u"id"), r->text(u"full_name"), r->text(u"phone"), r->text(u"email")};
}

QString CustomerMatcher::same_phone_question(const QString& phone, const QString& stored_name,
                                             const QString& typed_name) {
    // The three-argument arg replaces all markers in one pass, so a "%1" inside a typed name stays
    // as text.
    return QStringLiteral(
               "Телефон %1 уже записан на клиента «%2». Записать заказ на этого клиента и заменить имя на "
               "«%3»?")
        .arg(phone, stored_name, typed_name);
}

qint64 CustomerMatcher::get_or_create(DB& db, const Clock& clock, std::optional<qint64> selected, const QString& name,
                                      const QString& phone, const QString& email, bool new_for_phone) {
    // All three values are overwritten here, so an empty e-mail clears the stored one, unlike the
    // phone branch below.
    if (selected && db.one("SELECT id FROM customers WHERE id = ?", {*selected})) {
        db.exec("UPDATE customers SET full_name = ?, phone = ?, email = ? WHERE id = ?",
                {name, phone, email, *selected});
        return *selected;
    }
    // With new_for_phone the search is skipped and a second customer with the same phone can be
    // added.
    if (!new_for_phone) {
        if (const auto same_phone = phone_owner(db, std::nullopt, phone)) {
            if (email.isEmpty())
                db.exec("UPDATE customers SET full_name = ? WHERE id = ?", {name, same_phone->id});
            else
                db.exec("UPDATE customers SET full_name = ?, email = ? WHERE id = ?", {name, email, same_phone->id});
            return same_phone->id;
        }
    }
    return db
        .exec("INSERT INTO customers(full_name, phone, email, created_at) VALUES(?, ?, ?, ?)",
              {name, phone, email, now_str(clock)})
        .last_insert_id;
}
