#pragma once
// Writes one PDF file of the flow layout: private, through a temporary file renamed over the old
// one, so that a failure leaves the previous file as it was.
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "common/app_info.h"
#include "common/private_files.h"
#include "common/system_errors.h"
#include "documents/order_pdf.h"
#include "documents/pdf_layout.h"

// `paint` lays out the pages on the flow. Throws DocumentError.
template <class Paint>
void write_pdf_file(const QString& path, const QPageSize& size, const QString& title, const PdfFonts& fonts,
                    const PdfFlow::Margins& margins, Paint paint) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw DocumentError(system_errors::explained(file.errorString()));
    // A document written again replaces the old file without taking over its rights.
    if (!private_files::make_private(file)) throw DocumentError(system_errors::explained(file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setPageSize(size);
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setResolution(720);
        writer.setTitle(title);
        writer.setCreator(APP_NAME + QLatin1Char(' ') + APP_VERSION);
        QPainter painter;
        if (!painter.begin(&writer)) throw DocumentError(QStringLiteral("не удалось начать запись PDF"));
        PdfFlow flow(writer, painter, fonts, margins);
        paint(flow);
        flow.finish();
        if (!painter.end()) throw DocumentError(QStringLiteral("не удалось записать PDF"));
    }
    if (!file.commit()) throw DocumentError(system_errors::explained(file.errorString()));
}
