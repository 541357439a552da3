#pragma once
// The text styles and the markup helpers that the program's PDF documents share.
#include <QColor>
#include <QString>

#include "documents/document_templates.h"
#include "documents/pdf_layout.h"

namespace pdf_markup {

inline const TextStyle BODY{10, 14, Qt::AlignLeft};
inline const TextStyle TITLE{15, 14, Qt::AlignHCenter};
inline const TextStyle SMALL{8, 11, Qt::AlignLeft};
inline const QColor GRID_GREY(QStringLiteral("#D9DCE3"));

// A stored value as paragraph text: escaped, its own line breaks kept.
inline QString plain(const QString& text) {
    QString out = DocumentTemplates::escape(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return out;
}

inline QString bold(const QString& markup) { return QStringLiteral("<b>") + markup + QStringLiteral("</b>"); }

inline PdfCell cell(const QString& markup, const TextStyle& style = BODY) { return PdfCell::text(markup, style); }

}  // namespace pdf_markup
