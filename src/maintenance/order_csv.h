#pragma once
#include <QString>

#include "maintenance/data_import.h"

class DB;

// The export of every order to the CSV that the import reads back.
class OrderCsv {
public:
    explicit OrderCsv(DB& db) : db_(db) {}
    // Writes the header and one record per order, highest id first, into a temporary file
    // that replaces `path` only when it is complete. Returns the number of orders written.
    // Throws TransferError or DbError.
    qint64 export_to(const QString& path, const Progress& progress = {});

private:
    DB& db_;
};
