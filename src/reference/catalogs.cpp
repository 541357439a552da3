/*
 * Reads and edits the device types, models and issue templates in the database, holding no copy of
 * them between calls. The add methods trim their input, refuse incomplete entries and then insert;
 * models and templates first turn the type's name into its id through type_id(). For types and
 * models the database's unique constraints detect duplicates, and the violation is translated into
 * a result instead of reaching the caller.
 */
#include "reference/catalogs.h"

#include "store/db.h"

// Uses the same ordering as types(), so both give the names in one sequence; this one needs no
// Catalogs object.
QStringList Catalogs::type_names(DB& db) {
    QStringList names;
    for (const Row& r : db.all("SELECT name FROM device_types ORDER BY sort_order, name"))
        names.append(r.text(u"name"));
    return names;
}

std::vector<DeviceType> Catalogs::types() {
    std::vector<DeviceType> out;
    for (const Row& r : db_.all("SELECT id, name FROM device_types ORDER BY sort_order, name"))
        out.push_back({r.integer(u"id"), r.text(u"name")});
    return out;
}

std::vector<DeviceModel> Catalogs::models() {
    std::vector<DeviceModel> out;
    // The final m.id makes the order repeatable. The inner join returns a model only together with
    // its type.
    const auto rows = db_.all(
        "SELECT m.id, t.name AS type_name, m.brand, m.model FROM device_models m "
        "JOIN device_types t ON t.id = m.device_type_id ORDER BY t.name, m.brand, m.model, m.id");
    for (const Row& r : rows)
        out.push_back({r.integer(u"id"), r.text(u"type_name"), r.text(u"brand"), r.text(u"model")});
    return out;
}

std::vector<IssueTemplate> Catalogs::issue_templates() {
    std::vector<IssueTemplate> out;
    // NULL type names sort first in SQLite's ascending order.
    const auto rows = db_.all(
        "SELECT it.id, t.name AS type_name, it.title, it.body FROM issue_templates it "
        "LEFT JOIN device_types t ON t.id = it.device_type_id ORDER BY t.name, it.title, it.id");
    for (const Row& r : rows) {
        // The type name starts as none and is filled only from a non-NULL column, which keeps "no
        // type" distinct from an empty text.
        IssueTemplate t{r.integer(u"id"), std::nullopt, r.text(u"title"), r.text(u"body")};
        if (!r.is_null(u"type_name")) t.type_name = r.text(u"type_name");
        out.push_back(std::move(t));
    }
    return out;
}

// The name is compared as given, without trimming, so " Phone" does not find "Phone".
std::optional<qint64> Catalogs::type_id(const QString& name) {
    if (auto r = db_.one("SELECT id FROM device_types WHERE name = ?", {name})) return r->integer(u"id");
    return std::nullopt;
}

Catalogs::AddResult Catalogs::add_type(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty()) return AddResult::Ignored;
    try {
        // Inserting first and catching the violation needs no separate lookup, so nothing can slip
        // in between a check and the insert.
        db_.exec("INSERT INTO device_types(name, sort_order) VALUES(?, 0)", {n});
    } catch (const DbError& e) {
        if (e.is_unique_violation(QStringLiteral("device_types.name"))) return AddResult::Duplicate;
        // Other database errors, including violations of a different constraint, go on to the
        // caller.
        throw;
    }
    return AddResult::Added;
}

void Catalogs::delete_type(qint64 id) { db_.exec("DELETE FROM device_types WHERE id = ?", {id}); }

Catalogs::AddResult Catalogs::add_model(const QString& type_name, const QString& brand, const QString& model) {
    const std::optional<qint64> type = type_id(type_name);
    const QString b = brand.trimmed();
    const QString m = model.trimmed();
    // An empty brand is accepted; only the type and the model are required.
    if (!type || m.isEmpty()) return AddResult::Ignored;
    try {
        db_.exec("INSERT INTO device_models(device_type_id, brand, model) VALUES(?, ?, ?)", {*type, b, m});
    } catch (const DbError& e) {
        // The text lists all three columns of the constraint, so the same model name under another
        // brand or type is not a duplicate.
        if (e.is_unique_violation(
                QStringLiteral("device_models.device_type_id, device_models.brand, device_models.model")))
            return AddResult::Duplicate;
        throw;
    }
    return AddResult::Added;
}

void Catalogs::delete_model(qint64 id) { db_.exec("DELETE FROM device_models WHERE id = ?", {id}); }

Catalogs::AddResult Catalogs::add_issue_template(const QString& type_name, const QString& title, const QString& body) {
    const std::optional<qint64> type = type_id(type_name);
    const QString t = title.trimmed();
    const QString b = body.trimmed();
    if (!type || t.isEmpty() || b.isEmpty()) return AddResult::Ignored;
    // No violation is translated here: this method returns Added or Ignored, and a database error
    // reaches the caller.
    db_.exec("INSERT INTO issue_templates(device_type_id, title, body) VALUES(?, ?, ?)", {*type, t, b});
    return AddResult::Added;
}

void Catalogs::delete_issue_template(qint64 id) { db_.exec("DELETE FROM issue_templates WHERE id = ?", {id}); }
