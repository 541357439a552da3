#pragma once
#include <QStringList>

class DB;

// Device types, models and issue templates.
class Catalogs {
public:
    // Type names in display order: sort order, then name in code-point order.
    static QStringList type_names(DB& db);
};
