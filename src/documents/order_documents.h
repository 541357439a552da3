#pragma once
#include <QString>

#include "common/paths.h"

class DB;
class Desktop;

// Makes an order's document and hands it to the desktop's viewer.
class OrderDocuments {
public:
    // Generates the file ("label" is the device label, anything else an order document) and opens it: the desktop's
    // default action on Windows, "open" on macOS, "xdg-open" elsewhere, never waited for. Returns the path; throws
    // DocumentError.
    static QString open_order_document(DB& db, Desktop& desktop, const QString& data_dir, qint64 repair_id,
                                       const QString& kind, OsKind os = current_os());

    // Opens a written file with the viewer of the system `os`; throws DocumentError.
    static void open_file(Desktop& desktop, const QString& path, OsKind os);
};
