#pragma once
#include <QMap>
#include <QString>

#include "store/row.h"

class DB;

using SettingsMap = QMap<QString, QString>;

// The document texts: brace templates filled from an order, its customer, its technician and
// the company settings, returned in the PDF paragraph markup.
class DocumentTemplates {
public:
    // `order` is the order row with c_name, c_phone, c_email and master_name (OrderReader).
    // Unknown names stay in their braces; a malformed template is used as stored. The result
    // is escaped ("&", "<", ">") with every line feed as "<br/>"; an empty template gives "".
    static QString render_document_template(const QString& tmpl, const Row& order, const SettingsMap& settings,
                                            double total);

    // All rows of the settings table.
    static SettingsMap read_settings(DB& db);

    // "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;"; quotes stay.
    static QString escape(const QString& text);

    // Type, brand and model joined by single spaces (an empty brand leaves two).
    static QString device_text(const Row& order);
};
