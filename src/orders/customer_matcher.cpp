#include "orders/customer_matcher.h"

#include "common/clock.h"
#include "store/db.h"

std::vector<CustomerChoice> CustomerMatcher::suggest(DB& db, Source source, const QString& text) {
    const QString t = text.trimmed();
    std::vector<CustomerChoice> out;
    if (t.size() < MIN_TEXT) return out;
    const QString pattern = QLatin1Char('%') + t + QLatin1Char('%');
    const auto rows = source == Source::Name
                          ? db.all(
                                "SELECT id, full_name, phone, email FROM customers WHERE full_name LIKE ? "
                                "ORDER BY full_name LIMIT ?",
                                {pattern, MAX_SUGGESTIONS})
                          : db.all(
                                "SELECT id, full_name, phone, email FROM customers WHERE phone LIKE ? "
                                "ORDER BY phone LIMIT ?",
                                {pattern, MAX_SUGGESTIONS});
    for (const Row& r : rows)
        out.push_back({r.integer(u"id"), r.text(u"full_name"), r.text(u"phone"), r.text(u"email")});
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
