/*
 * Reads the values that fill the order form straight from the database. Nothing is kept between
 * calls, so a list read earlier does not follow later changes to users or settings.
 */
#include "orders/order_reader.h"

#include "store/db.h"

MastersMap OrderReader::technicians(DB& db, std::optional<qint64> own) {
    MastersMap out{{UNASSIGNED, std::nullopt}};
    for (const Row& r :
         db.all("SELECT id, full_name FROM users WHERE active = 1 AND role = 'master' ORDER BY full_name, id")) {
        const QString label = r.text(u"full_name");
        bool replaced = false;
        // A repeated name overwrites the id in place: with ids 3 and 7 under one name, the query's
        // order by id leaves a single entry holding 7.
        for (auto& [l, id] : out)
            if (l == label) {
                id = r.integer(u"id");
                replaced = true;
            }
        if (!replaced) out.emplace_back(label, r.integer(u"id"));
    }
    if (own)
        if (const auto r =
                db.one("SELECT full_name FROM users WHERE id = ? AND NOT (active = 1 AND role = 'master')", {*own}))
            out.emplace_back(r->text(u"full_name") + INACTIVE_SUFFIX, *own);
    return out;
}

std::optional<Row> OrderReader::read_order(DB& db, qint64 repair_id) {
    // Left joins keep an order readable when its customer or technician row is absent. The c_
    // aliases keep the customer's id apart from the order's own id.
    return db.one(
        "SELECT r.*, c.id AS c_id, c.full_name AS c_name, c.phone AS c_phone, c.email AS c_email, "
        "u.full_name AS master_name FROM repairs r LEFT JOIN customers c ON c.id = r.customer_id "
        "LEFT JOIN users u ON u.id = r.assigned_master_id WHERE r.id = ?",
        {repair_id});
}

QMap<qint64, QString> OrderReader::user_names(DB& db) {
    QMap<qint64, QString> names;
    for (const Row& r : db.all("SELECT id, full_name FROM users")) names.insert(r.integer(u"id"), r.text(u"full_name"));
    return names;
}

QString OrderReader::currency(DB& db) {
    const auto cur = db.one("SELECT value FROM settings WHERE key = 'service_currency'");
    return cur ? cur->text(u"value") : QStringLiteral("₽");
}
