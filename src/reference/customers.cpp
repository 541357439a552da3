#include "reference/customers.h"

#include "common/clock.h"
#include "store/db.h"

std::vector<Customer> Customers::list() {
    std::vector<Customer> out;
    for (const Row& r : db_.all("SELECT id, full_name, phone, email, notes FROM customers ORDER BY id DESC"))
        out.push_back({r.integer(u"id"), r.text(u"full_name"), r.text(u"phone"), r.text(u"email"), r.text(u"notes")});
    return out;
}

std::optional<qint64> Customers::add_customer(const QString& full_name, const QString& phone, const QString& email,
                                              const QString& notes) {
    const QString name = full_name.trimmed();
    const QString ph = phone.trimmed();
    if (name.isEmpty() || ph.isEmpty()) return std::nullopt;
    const ExecResult r =
        db_.exec("INSERT INTO customers(full_name, phone, email, notes, created_at) VALUES(?, ?, ?, ?, ?)",
                 {name, ph, email.trimmed(), notes.trimmed(), now_str(clock_)});
    return r.last_insert_id;
}
