/*
 * Keeps the price list in the services table. Texts from the form go through read_form, and the
 * checked values it returns are what add and update write. Both reads share one column list and
 * one row conversion, so a new field has to be added to SELECT_SERVICE and service_from together.
 * Update, toggle and remove tell from the count of changed rows whether the id existed.
 */
#include "reference/services.h"

#include "common/clock.h"
#include "common/formats.h"
#include "store/db.h"

namespace {

// The trailing space lets a WHERE or ORDER BY clause be joined on directly.
constexpr std::string_view SELECT_SERVICE =
    "SELECT id, name, category, price, cost, warranty_days, active FROM services ";

Service service_from(const Row& r) {
    Service s;
    s.id = r.integer(u"id");
    s.name = r.text(u"name");
    s.category = r.text(u"category");
    s.price = r.real(u"price");
    s.cost = r.real(u"cost");
    s.warranty_days = r.integer(u"warranty_days");
    // Any nonzero value reads as active, the same split that toggle makes in SQL.
    s.active = r.integer(u"active") != 0;
    return s;
}

std::string sql(std::string_view head, std::string_view tail) {
    std::string s(head);
    s += tail;
    return s;
}

}  // namespace

ServiceForm Services::read_form(const QString& name, const QString& category, const QString& price, const QString& cost,
                                const QString& warranty) {
    ServiceForm out;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        out.warning = QStringLiteral("Введите название услуги.");
        return out;
    }
    const auto p = formats::read_amount_or(price, 0);
    const auto c = formats::read_amount_or(cost, 0);
    const auto w = formats::read_whole_or(warranty, 0);
    // This tests for a missing result, not for zero: a price of 0 is accepted, while one
    // unreadable field rejects the whole form.
    if (!p || !c || !w) {
        out.warning = QStringLiteral("Проверьте цену, себестоимость и гарантию.");
        return out;
    }
    // Amounts are rounded here, before they reach add or update. Unlike the name, the category may
    // be empty.
    out.fields = ServiceFields{trimmed, category.trimmed(), formats::round2(*p), formats::round2(*c), *w};
    return out;
}

std::vector<Service> Services::list() const {
    std::vector<Service> out;
    // The expression active = 0 gives 0 for an active service and 1 for one switched off, so
    // ascending order puts the active ones first.
    for (const Row& r : db_.all(sql(SELECT_SERVICE, "ORDER BY active = 0, category, name")))
        out.push_back(service_from(r));
    return out;
}

std::optional<Service> Services::find(qint64 id) const {
    const auto r = db_.one(sql(SELECT_SERVICE, "WHERE id = ?"), {id});
    if (!r) return std::nullopt;
    return service_from(*r);
}

qint64 Services::add(const ServiceFields& f) {
    // One reading of the clock serves both columns, so a new row has equal created_at and
    // updated_at.
    const QString now = now_str(clock_);
    return db_
        .exec(
            "INSERT INTO services(name, category, price, cost, warranty_days, active, created_at, updated_at) "
            "VALUES(?, ?, ?, ?, ?, 1, ?, ?)",
            {f.name, f.category, f.price, f.cost, f.warranty_days, now, now})
        .last_insert_id;
}

bool Services::update(qint64 id, const ServiceFields& f) {
    // SQLite counts a matched row as changed even when the values are the same, so saving without
    // edits still returns true.
    return db_.exec(
                  "UPDATE services SET name = ?, category = ?, price = ?, cost = ?, warranty_days = ?, "
                  "updated_at = ? WHERE id = ?",
                  {f.name, f.category, f.price, f.cost, f.warranty_days, now_str(clock_), id})
               .changes > 0;
}

bool Services::toggle(qint64 id) {
    // The flip happens inside the statement, so it works from the stored flag and not from what a
    // page last displayed.
    return db_.exec("UPDATE services SET active = CASE WHEN active = 0 THEN 1 ELSE 0 END, updated_at = ? WHERE id = ?",
                    {now_str(clock_), id})
               .changes > 0;
}

bool Services::remove(qint64 id) { return db_.exec("DELETE FROM services WHERE id = ?", {id}).changes > 0; }
