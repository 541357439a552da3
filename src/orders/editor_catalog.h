#pragma once
#include <QString>
#include <optional>
#include <vector>

class DB;

struct CatalogModel {
    QString brand;  // empty when the catalogue model has none
    QString model;
};

struct TemplateText {
    QString title;
    QString body;
};

// The device type, brand and model an order is stored with.
struct CatalogValues {
    QString device_type;
    QString brand;
    QString model;
};

// What the order editor reads from and adds to the device catalogues.
class EditorCatalog {
public:
    static constexpr int MAX_MODEL_SUGGESTIONS = 20;
    static inline const QString OTHER_TYPE = QStringLiteral("Другое");

    // The id of the type with exactly this name (trimmed), if any.
    static std::optional<qint64> type_id(DB& db, const QString& type_name);
    // Models of a type ordered by brand, then model.
    static std::vector<CatalogModel> models(DB& db, qint64 type_id);
    // Templates bound to a type, ordered by title.
    static std::vector<TemplateText> templates(DB& db, qint64 type_id);
    // At most 20 models of the type whose model contains `model_text` and whose brand contains
    // `brand_text` (the search rule: case folded in every alphabet, "%" and "_" ordinary; an
    // empty text sets no condition), by brand, then model.
    static std::vector<CatalogModel> suggest_models(DB& db, qint64 type_id, const QString& model_text,
                                                    const QString& brand_text);

    // True when `model` (trimmed) is a catalogue model, but not one of the type `type_id` (none:
    // a type outside the catalogue).
    static bool model_of_other_type(DB& db, const QString& model, std::optional<qint64> type_id);

    // Adds a typed type and model that the catalogues lack. An empty type becomes "Другое".
    static CatalogValues ensure_catalog_values(DB& db, const QString& type, const QString& brand, const QString& model);
};
