#include "documents/order_documents.h"

#include "common/desktop.h"
#include "documents/order_pdf.h"

void OrderDocuments::open_file(Desktop& desktop, const QString& path, OsKind os) {
    bool started = false;
    QString program;
    switch (os) {
        case OsKind::Windows:
            started = desktop.open_path(path);
            break;
        case OsKind::MacOS:
            program = QStringLiteral("open");
            started = desktop.start_detached(program, {path});
            break;
        case OsKind::Other:
            program = QStringLiteral("xdg-open");
            started = desktop.start_detached(program, {path});
            break;
    }
    if (started) return;
    QString reason = desktop.last_error();
    if (reason.isEmpty())
        reason = program.isEmpty() ? QStringLiteral("нет программы для открытия ") + path
                                   : QStringLiteral("не удалось запустить ") + program;
    throw DocumentError(reason);
}

QString OrderDocuments::open_order_document(DB& db, Desktop& desktop, const QString& data_dir, qint64 repair_id,
                                            const QString& kind, OsKind os) {
    OrderPdf pdf(db, data_dir);
    const QString path =
        kind == QLatin1String("label") ? pdf.generate_label_pdf(repair_id) : pdf.generate_repair_pdf(repair_id, kind);
    open_file(desktop, path, os);
    return path;
}
