#pragma once
#include <QPageSize>
#include <QString>
#include <QVector>
#include <stdexcept>

#include "documents/pdf_layout.h"

class DB;

// A failure while making or opening a document, with the text the user is shown after
// "Не удалось открыть документ: ".
class DocumentError : public std::runtime_error {
public:
    explicit DocumentError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString text() const { return text_; }

private:
    QString text_;
};

// A regular TrueType file and its bold companion.
struct FontFiles {
    QString regular;
    QString bold;
};

// The four A4 documents of one order: "receipt", "act", "warranty" and "handover".
class OrderPdf {
public:
    // Arial on Windows, then DejaVu Sans.
    static QVector<FontFiles> default_font_files();

    OrderPdf(DB& db, QString data_dir, QVector<FontFiles> fonts = default_font_files());

    // Writes the document afresh into `documents` (through a temporary file renamed over the
    // old one) and returns its path. Throws DocumentError.
    QString generate_repair_pdf(qint64 repair_id, const QString& kind);

    // The device label, 58 x 40 mm: the ticket in large type, the QR code of the documents,
    // the customer, the device and the intake date. Throws DocumentError.
    QString generate_label_pdf(qint64 repair_id);

    // The faces of the first pair whose regular file exists and registers; the regular one
    // serves for bold when the bold file is missing; the standard Helvetica pair when none does.
    static PdfFonts _pdf_fonts(const QVector<FontFiles>& files = default_font_files());

    // "receipt", "handover" or "warranty"; anything else is "act".
    static QString normal_kind(const QString& kind);
    static QString title_of(const QString& kind);
    // What the QR code of every document holds.
    static QString qr_text(const QString& ticket, qint64 repair_id);

private:
    // Writes through a temporary file renamed over `path`; `paint` lays out the pages.
    template <class Paint>
    void write_pdf(const QString& path, const QPageSize& size, const QString& title, Paint paint);

    DB& db_;
    QString data_dir_;
    QVector<FontFiles> fonts_;
};
