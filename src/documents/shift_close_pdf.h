#pragma once
#include <QString>
#include <QVector>

#include "documents/order_pdf.h"

class DB;
struct ShiftCloseRecord;

// "Закрытие смены": one A4 page with the figures of one recorded close of the till.
class ShiftClosePdf {
public:
    // The file in `documents`: "shift_close_{id}.pdf".
    static QString file_name(qint64 close_id);
    // Writes the document of the close `close_id` afresh and returns its path. Throws DocumentError.
    static QString generate(DB& db, const QString& data_dir, qint64 close_id,
                            const QVector<FontFiles>& fonts = OrderPdf::default_font_files());
};
