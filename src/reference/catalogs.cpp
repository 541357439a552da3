#include "reference/catalogs.h"

#include "store/db.h"

QStringList Catalogs::type_names(DB& db) {
    QStringList names;
    for (const Row& r : db.all("SELECT name FROM device_types ORDER BY sort_order, name"))
        names.append(r.text(u"name"));
    return names;
}
