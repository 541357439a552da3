/*
 * Stores, corrects, merges and deletes customers through SQL and lists their orders. Update, merge
 * and delete follow one pattern: open a transaction, read the stored rows again, leave with an
 * outcome code if they no longer fit the request, then write the change together with its audit
 * row and commit. Because the checks come before the first write, a refused request has changed
 * nothing.
 */
#include "reference/customers.h"

#include <QStringList>

#include "common/clock.h"
#include "store/db.h"

namespace {

constexpr const char* COLUMNS = "SELECT id, full_name, phone, email, notes, phone2 FROM customers";

// Fills `Customer` by position, so the order here must follow the struct's fields; `phone2` comes
// last.
Customer customer_of(const Row& r) {
    return {r.integer(u"id"), r.text(u"full_name"), r.text(u"phone"),
            r.text(u"email"), r.text(u"notes"),     r.text(u"phone2")};
}

std::optional<Customer> read(DB& db, qint64 id) {
    const auto r = db.one(std::string(COLUMNS) + " WHERE id = ?", {id});
    if (!r) return std::nullopt;
    return customer_of(*r);
}

QString quoted(const QString& s) { return QStringLiteral("«") + s + QStringLiteral("»"); }

// The stored fields of a customer, one per line, for the audit row that removes him.
QString card_text(const Customer& c) {
    return QStringList{QStringLiteral("ID: ") + QString::number(c.id), QStringLiteral("ФИО: ") + c.full_name,
                       QStringLiteral("Телефон: ") + c.phone,          QStringLiteral("Телефон 2: ") + c.phone2,
                       QStringLiteral("E-mail: ") + c.email,           QStringLiteral("Примечание: ") + c.notes}
        .join(QLatin1Char('\n'));
}

}  // namespace

std::vector<Customer> Customers::list() {
    std::vector<Customer> out;
    for (const Row& r : db_.all(std::string(COLUMNS) + " ORDER BY id DESC")) out.push_back(customer_of(r));
    return out;
}

std::optional<Customer> Customers::find(qint64 id) { return read(db_, id); }

std::optional<qint64> Customers::add_customer(const QString& full_name, const QString& phone, const QString& email,
                                              const QString& notes) {
    const QString name = full_name.trimmed();
    const QString ph = phone.trimmed();
    // Checked after trimming, so a name or phone made of spaces counts as missing.
    if (name.isEmpty() || ph.isEmpty()) return std::nullopt;
    const ExecResult r =
        db_.exec("INSERT INTO customers(full_name, phone, email, notes, created_at) VALUES(?, ?, ?, ?, ?)",
                 {name, ph, email.trimmed(), notes.trimmed(), now_str(clock_)});
    return r.last_insert_id;
}

// Opens no transaction of its own: the callers run it inside theirs, before `commit()`, so that
// the change and its audit row are stored together.
void Customers::audit(qint64 user_id, const QString& action, qint64 id, const QString& details) {
    db_.exec("INSERT INTO audit_log(user_id, action, entity, entity_id, details, created_at) VALUES(?, ?, ?, ?, ?, ?)",
             {user_id, action, CUSTOMER_ENTITY, id, details, now_str(clock_)});
}

Customers::Edit Customers::update_customer(qint64 user_id, const Customer& loaded, const QString& full_name,
                                           const QString& phone, const QString& email, const QString& notes) {
    // Starting from `loaded` carries over the id and `phone2`, which this edit does not offer and
    // the UPDATE leaves alone.
    Customer after = loaded;
    after.full_name = full_name.trimmed();
    after.phone = phone.trimmed();
    after.email = email.trimmed();
    after.notes = notes.trimmed();
    if (after.full_name.isEmpty() || after.phone.isEmpty()) return Edit::Missing;

    Transaction tx(db_);
    const auto stored = read(db_, loaded.id);
    if (!stored) return Edit::Gone;
    // Compares every field, `phone2` included, so a change made elsewhere since the customer was
    // loaded is not overwritten.
    if (*stored != loaded) return Edit::ChangedMeanwhile;
    // Holds references into `loaded` and `after`, which both outlive the array.
    struct Field {
        const char* label;
        const QString& before;
        const QString& now;
    };
    const Field fields[] = {{"ФИО", loaded.full_name, after.full_name},
                            {"Телефон", loaded.phone, after.phone},
                            {"E-mail", loaded.email, after.email},
                            {"Примечание", loaded.notes, after.notes}};
    QStringList lines;
    // A phone changed from 111 to 222 gives the line "Телефон: 111 → 222"; equal fields give none.
    // The old value is compared as stored, so removing its outer spaces also counts as a change.
    for (const Field& f : fields)
        if (f.before != f.now)
            lines << QString::fromUtf8(f.label) + QStringLiteral(": ") + f.before + QStringLiteral(" → ") + f.now;
    // Without a changed field neither the customer nor the audit log is written.
    if (lines.isEmpty()) return Edit::Unchanged;
    db_.exec("UPDATE customers SET full_name = ?, phone = ?, email = ?, notes = ? WHERE id = ?",
             {after.full_name, after.phone, after.email, after.notes, loaded.id});
    audit(user_id, QStringLiteral("Изменение клиента"), loaded.id, lines.join(QLatin1Char('\n')));
    tx.commit();
    return Edit::Saved;
}

std::vector<CustomerOrder> Customers::orders_of(qint64 customer_id) {
    std::vector<CustomerOrder> out;
    const auto rows = db_.all(
        "SELECT id, ticket_no, received_at, device_type, brand, model, status, final_cost, paid_amount "
        "FROM repairs WHERE customer_id = ? ORDER BY id DESC",
        {customer_id});
    for (const Row& r : rows) {
        QStringList device;
        // Blank parts are dropped before joining, so a missing brand leaves no double space
        // between type and model.
        for (const QString& part : {r.text(u"device_type"), r.text(u"brand"), r.text(u"model")})
            if (!part.trimmed().isEmpty()) device << part.trimmed();
        out.push_back({r.integer(u"id"), r.text(u"ticket_no"), r.text(u"received_at").left(10),
                       device.join(QLatin1Char(' ')), r.text(u"status"), r.real(u"final_cost"),
                       r.real(u"paid_amount")});
    }
    return out;
}

qint64 Customers::order_count(qint64 customer_id) {
    return db_.scalar("SELECT COUNT(*) FROM repairs WHERE customer_id = ?", {customer_id}).toLongLong();
}

Customers::MergeResult Customers::merge(qint64 user_id, qint64 keep, qint64 fold) {
    // Refused before anything is read: otherwise the DELETE below would remove the very customer
    // that is to be kept.
    if (keep == fold) return {Merge::Same, 0};
    Transaction tx(db_);
    const auto kept = read(db_, keep);
    const auto folded = read(db_, fold);
    if (!kept || !folded) return {Merge::Gone, 0};

    // Only the second phone, e-mail and note can be filled in; the kept customer's name and main
    // phone stay as they are.
    Customer merged = *kept;
    auto take_if_empty = [](QString& field, const QString& other) {
        if (field.trimmed().isEmpty() && !other.trimmed().isEmpty()) field = other;
    };
    // The order decides which number wins. With phone 111 and no second phone on the kept side,
    // and 222 and 333 on the other, `phone2` becomes 333 and 222 survives only in the audit text.
    // If the other side has no 333, the next line takes 222.
    take_if_empty(merged.phone2, folded->phone2);
    if (folded->phone.trimmed() != merged.phone.trimmed()) take_if_empty(merged.phone2, folded->phone);
    take_if_empty(merged.email, folded->email);
    take_if_empty(merged.notes, folded->notes);

    // Orders move before the DELETE, so none is left pointing at the removed customer. The number
    // of changed rows becomes the reported count.
    const qint64 moved = db_.exec("UPDATE repairs SET customer_id = ? WHERE customer_id = ?", {keep, fold}).changes;
    db_.exec("UPDATE customers SET phone2 = ?, email = ?, notes = ? WHERE id = ?",
             {merged.phone2, merged.email, merged.notes, keep});
    db_.exec("DELETE FROM customers WHERE id = ?", {fold});
    // The audit row belongs to the surviving id, while `card_text()` keeps the removed customer's
    // fields readable after the row is gone.
    audit(user_id, QStringLiteral("Объединение клиентов"), keep,
          QStringLiteral("Присоединён клиент ") + quoted(folded->full_name) + QStringLiteral(", заказов перенесено: ") +
              QString::number(moved) + QLatin1Char('\n') + card_text(*folded));
    tx.commit();
    return {Merge::Merged, moved};
}

Customers::Delete Customers::delete_customer(qint64 user_id, qint64 id) {
    Transaction tx(db_);
    const auto stored = read(db_, id);
    if (!stored) return Delete::Gone;
    // Counted inside the transaction, independently of what the page showed when the button was
    // pressed.
    if (order_count(id) > 0) return Delete::HasOrders;
    db_.exec("DELETE FROM customers WHERE id = ?", {id});
    // Uses the copy read before the DELETE, the last source of the customer's fields.
    audit(user_id, QStringLiteral("Удаление клиента"), id, card_text(*stored));
    tx.commit();
    return Delete::Deleted;
}
