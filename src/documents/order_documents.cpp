/*
 * Writes an order's document as a PDF and has the system show it. open_order_document() chooses
 * the generator by kind and passes the returned path to open_file(), which starts the opener of
 * the given system. When that fails, open_file() builds a Russian reason and throws it, leaving
 * the written file in place.
 */
#include "documents/order_documents.h"

#include <QDir>
#include <QStandardPaths>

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
    const QString system = desktop.last_error();
    QString reason;
    // The name stays empty only in the Windows branch, where the desktop opens the path itself.
    // For the others, a launcher that cannot be found is told apart from one that is there but did
    // not start.
    if (program.isEmpty())
        reason = QStringLiteral("нет программы для открытия ") + path;
    else if (QStandardPaths::findExecutable(program).isEmpty())
        // The file is written; without the viewer's launcher it only has to be opened by hand.
        reason = QStringLiteral(
                     "на компьютере нет программы «%1», которой открываются файлы. Установите её (пакет "
                     "xdg-utils) или откройте файл сами: %2")
                     .arg(program, QDir::toNativeSeparators(path));
    else
        reason = QStringLiteral("не удалось запустить ") + program;
    // The system's own text, if there is any, follows on a line of its own.
    if (!system.isEmpty()) reason += QLatin1Char('\n') + system;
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
