/*
 * Fills a document template and returns it as PDF paragraph markup. render_document_template()
 * gathers order columns and settings into a map, lets brace::format() replace the fields through a
 * lookup in that map, then escapes the result and marks the line breaks. The settings come in as a
 * map, which read_settings() can load from the database.
 */
#include "documents/document_templates.h"

#include "common/formats.h"
#include "documents/brace_format.h"
#include "store/db.h"

namespace {

// The fallback serves only an absent key; a setting stored as empty text stays empty.
QString setting(const SettingsMap& settings, const char* key, const QString& missing = {}) {
    const auto it = settings.constFind(QString::fromLatin1(key));
    return it == settings.cend() ? missing : it.value();
}

}  // namespace

QString DocumentTemplates::escape(const QString& text) {
    QString out = text;
    // The ampersand must go first. Replaced last, it would also hit the entities made for the
    // angle brackets and turn &lt; into &amp;lt;.
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

// Three empty columns give two spaces, which is why the {device} field trims the result.
QString DocumentTemplates::device_text(const Row& order) {
    return order.text(u"device_type") + QLatin1Char(' ') + order.text(u"brand") + QLatin1Char(' ') +
           order.text(u"model");
}

SettingsMap DocumentTemplates::read_settings(DB& db) {
    SettingsMap out;
    for (const Row& r : db.all("SELECT key, value FROM settings")) out.insert(r.text(u"key"), r.text(u"value"));
    return out;
}

QString DocumentTemplates::render_document_template(const QString& tmpl, const Row& order, const SettingsMap& settings,
                                                    double total) {
    if (tmpl.isEmpty()) return {};
    const auto text = [&](const char16_t* column) { return order.text(column); };
    // Money goes in as finished text, warranty_days as an integer, and that decides which formats
    // fit: "{warranty_days:03}" turns 14 into 014, whereas text under the same format would be
    // filled on the right as 140.
    const QMap<QString, brace::Value> values{
        {QStringLiteral("ticket"), text(u"ticket_no")},
        {QStringLiteral("date"), text(u"received_at").left(10)},
        {QStringLiteral("client"), text(u"c_name")},
        {QStringLiteral("phone"), text(u"c_phone")},
        {QStringLiteral("email"), text(u"c_email")},
        {QStringLiteral("device"), device_text(order).trimmed()},
        {QStringLiteral("device_type"), text(u"device_type")},
        {QStringLiteral("brand"), text(u"brand")},
        {QStringLiteral("model"), text(u"model")},
        {QStringLiteral("serial"), text(u"serial_no")},
        {QStringLiteral("imei"), text(u"imei")},
        {QStringLiteral("issue"), text(u"issue")},
        {QStringLiteral("accessories"), text(u"accessories")},
        {QStringLiteral("appearance"), text(u"appearance")},
        {QStringLiteral("status"), text(u"status")},
        {QStringLiteral("estimated_cost"), formats::money2(order.real(u"estimated_cost"))},
        {QStringLiteral("final_cost"), formats::money2(order.real(u"final_cost"))},
        {QStringLiteral("paid_amount"), formats::money2(order.real(u"paid_amount"))},
        {QStringLiteral("total"), formats::money2(total)},
        {QStringLiteral("warranty_days"), order.integer(u"warranty_days")},
        {QStringLiteral("master"), text(u"master_name")},
        {QStringLiteral("currency"), setting(settings, "service_currency", QStringLiteral("₽"))},
        {QStringLiteral("service_name"), setting(settings, "service_name", QStringLiteral("Zentaro Service"))},
        {QStringLiteral("service_phone"), setting(settings, "service_phone")},
        {QStringLiteral("service_address"), setting(settings, "service_address")},
        {QStringLiteral("service_inn"), setting(settings, "service_inn")},
        {QStringLiteral("service_ogrn"), setting(settings, "service_ogrn")},
    };
    const auto filled = brace::format(tmpl, [&](const QString& name) -> std::optional<brace::Value> {
        const auto it = values.constFind(name);
        if (it == values.cend()) return std::nullopt;
        return it.value();
    });
    // Escaping follows filling, so that "<" or "&" in a customer's data is escaped along with the
    // template. The <br/> tags come last, or they would be escaped themselves; line feeds inside
    // values become breaks too.
    QString out = escape(filled.value_or(tmpl));
    out.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return out;
}
