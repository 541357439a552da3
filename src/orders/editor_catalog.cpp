/*
 * Reads the device types, models and issue templates for the order editor and adds typed values
 * that are not there yet. The reading calls take a type id, which type_id finds from the type's
 * name. ensure_catalog_values is the one call that writes; it returns the trimmed values whether
 * or not it had to add anything. No state is kept between calls, so each one sees the database as
 * it is.
 */
#include "orders/editor_catalog.h"

#include "store/db.h"

namespace {
std::vector<CatalogModel> to_models(const std::vector<Row>& rows) {
    std::vector<CatalogModel> out;
    for (const Row& r : rows) out.push_back({r.text(u"brand"), r.text(u"model")});
    return out;
}
}  // namespace

std::optional<qint64> EditorCatalog::type_id(DB& db, const QString& type_name) {
    const auto r = db.one("SELECT id FROM device_types WHERE name = ?", {type_name.trimmed()});
    if (!r) return std::nullopt;
    return r->integer(u"id");
}

std::vector<CatalogModel> EditorCatalog::models(DB& db, qint64 type_id) {
    return to_models(
        db.all("SELECT brand, model FROM device_models WHERE device_type_id = ? ORDER BY brand, model", {type_id}));
}

std::vector<TemplateText> EditorCatalog::templates(DB& db, qint64 type_id) {
    std::vector<TemplateText> out;
    for (const Row& r :
         db.all("SELECT title, body FROM issue_templates WHERE device_type_id = ? ORDER BY title", {type_id}))
        out.push_back({r.text(u"title"), r.text(u"body")});
    return out;
}

std::vector<CatalogModel> EditorCatalog::suggest_models(DB& db, qint64 type_id, const QString& model_text,
                                                        const QString& brand_text) {
    const QString m = model_text.trimmed();
    const QString b = brand_text.trimmed();
    // The conditions are fixed fragments; only the values are bound.
    QByteArray sql = "SELECT brand, model FROM device_models WHERE device_type_id = ?";
    // Placeholders are filled by position, so each value must be appended in the same step as its
    // condition: type id first, then model, brand and the limit last.
    Params params{type_id};
    // The search rule: folded substrings (the catalogue is small enough to fold as it is read).
    if (!m.isEmpty()) {
        sql += " AND instr(zt_fold(model), ?) > 0";
        params << m.toCaseFolded();
    }
    if (!b.isEmpty()) {
        sql += " AND instr(zt_fold(brand), ?) > 0";
        params << b.toCaseFolded();
    }
    sql += " ORDER BY brand, model LIMIT ?";
    params << MAX_MODEL_SUGGESTIONS;
    return to_models(db.all(std::string_view(sql.constData(), size_t(sql.size())), params));
}

bool EditorCatalog::model_of_other_type(DB& db, const QString& model, std::optional<qint64> type_id) {
    const QString m = model.trimmed();
    if (m.isEmpty()) return false;
    // Without a type id a NULL is bound, and in SQL a comparison with NULL is never true. NOT
    // EXISTS then holds, and the answer is simply whether the model exists under any type.
    const QVariant tid = type_id ? QVariant(*type_id) : QVariant();
    return db
        .scalar(
            "SELECT EXISTS(SELECT 1 FROM device_models WHERE model = ?) AND "
            "NOT EXISTS(SELECT 1 FROM device_models WHERE model = ? AND device_type_id = ?)",
            {m, m, tid})
        .toBool();
}

CatalogValues EditorCatalog::ensure_catalog_values(DB& db, const QString& type, const QString& brand,
                                                   const QString& model) {
    CatalogValues v{type.trimmed(), brand.trimmed(), model.trimmed()};
    if (v.device_type.isEmpty()) v.device_type = OTHER_TYPE;
    std::optional<qint64> tid = type_id(db, v.device_type);
    // The id is read again after the insert, because the model row below needs it and an ignored
    // insert creates no row to take it from.
    if (!tid) {
        db.exec("INSERT OR IGNORE INTO device_types(name) VALUES(?)", {v.device_type});
        tid = type_id(db, v.device_type);
    }
    // A brand typed without a model adds nothing to the catalogue. The same model under another
    // brand counts as a different entry.
    if (!v.model.isEmpty() && tid &&
        !db.one("SELECT id FROM device_models WHERE device_type_id = ? AND brand = ? AND model = ?",
                {*tid, v.brand, v.model}))
        db.exec("INSERT OR IGNORE INTO device_models(device_type_id, brand, model) VALUES(?, ?, ?)",
                {*tid, v.brand, v.model});
    return v;
}
