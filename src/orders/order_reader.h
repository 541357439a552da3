#pragma once
#include <QMap>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "store/row.h"

class DB;

// Ordered technicians offered by the editor: label (full name) -> user id, none for nobody.
using MastersMap = std::vector<std::pair<QString, std::optional<qint64>>>;

// What the order editor reads to fill its form.
class OrderReader {
public:
    static inline const QString UNASSIGNED = QStringLiteral("— не назначен —");

    static inline const QString INACTIVE_SUFFIX = QStringLiteral(" (не активен)");

    // "— не назначен —" first, then every active technician by full name. Technicians are told
    // apart by name: of two with one name the one read last stands. `own`, the technician of
    // the order in the form, is listed last as "{name} (не активен)" when he is no longer an
    // active technician (blocked, or given another role), so that a save keeps him.
    static MastersMap technicians(DB& db, std::optional<qint64> own = std::nullopt);

    // The order with its customer (c_id, c_name, c_phone, c_email) and its technician's name
    // (master_name); nothing when the order is gone.
    static std::optional<Row> read_order(DB& db, qint64 repair_id);

    // Full names of all users, active or not, by id.
    static QMap<qint64, QString> user_names(DB& db);

    // The setting `service_currency`, "₽" when it is missing.
    static QString currency(DB& db);
};
