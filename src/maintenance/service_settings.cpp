/*
 * Reads and writes the company details and document texts as rows of the settings table, one row
 * per key. Reads go through one lookup that tells an absent key from a stored value, and defaults
 * fill in only for absent keys. Saves test the role first, then normalise the input, then write
 * all their keys in a single transaction. The key names are repeated in the read and save methods
 * and must stay the same in both.
 */
#include "maintenance/service_settings.h"

#include "documents/default_templates.h"
#include "store/db.h"

namespace {

// Binds the key first, then the value. ON CONFLICT(key) needs a unique constraint on that column.
constexpr const char* UPSERT =
    "INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// Returns nullopt only when the row is absent. A row holding an empty string counts as stored, so
// a phone cleared by the user is not replaced by a default.
std::optional<QString> stored(DB& db, const QString& key) {
    const std::optional<Row> r = db.one("SELECT value FROM settings WHERE key = ?", {key});
    if (!r) return std::nullopt;
    return r->text(u"value");
}

}  // namespace

CompanyDetails ServiceSettings::read_company(DB& db) {
    CompanyDetails d;
    d.name = stored(db, QStringLiteral("service_name")).value_or(QString());
    d.phone = stored(db, QStringLiteral("service_phone")).value_or(QString());
    d.address = stored(db, QStringLiteral("service_address")).value_or(QString());
    d.legal_form = stored(db, QStringLiteral("service_legal_form")).value_or(QString());
    d.inn = stored(db, QStringLiteral("service_inn")).value_or(QString());
    d.ogrn = stored(db, QStringLiteral("service_ogrn")).value_or(QString());
    d.currency = stored(db, QStringLiteral("service_currency")).value_or(QStringLiteral("₽"));
    return d;
}

DocumentTexts ServiceSettings::read_texts(DB& db) {
    return {stored(db, QStringLiteral("receipt_template")).value_or(DEFAULT_RECEIPT_TEMPLATE),
            stored(db, QStringLiteral("act_template")).value_or(DEFAULT_ACT_TEMPLATE)};
}

// The result is the refusal, so nullopt means the details were saved.
std::optional<QString> ServiceSettings::save_company(DB& db, const QString& role, const CompanyDetails& typed) {
    if (role != QLatin1String("admin")) return QStringLiteral("Изменять реквизиты может только администратор.");
    // Trimming comes before the test, so a currency of blanks alone also becomes "₽", while " $ "
    // is stored as "$".
    QString currency = typed.currency.trimmed();
    if (currency.isEmpty()) currency = QStringLiteral("₽");
    const std::pair<const char*, QString> values[] = {
        {"service_name", typed.name.trimmed()},
        {"service_phone", typed.phone.trimmed()},
        {"service_address", typed.address.trimmed()},
        {"service_legal_form", typed.legal_form.trimmed()},
        {"service_inn", typed.inn.trimmed()},
        {"service_ogrn", typed.ogrn.trimmed()},
        {"service_currency", currency},
    };
    Transaction tx(db);
    for (const auto& [key, value] : values) db.exec(UPSERT, {QString::fromLatin1(key), value});
    tx.commit();
    return std::nullopt;
}

bool ServiceSettings::may_edit_texts(const QString& role) {
    return role == QLatin1String("admin") || role == QLatin1String("manager");
}

TextsSave ServiceSettings::save_texts(DB& db, const QString& role, const DocumentTexts& typed) {
    // A refusal carries empty texts, so callers must look at `refusal` before using `stored`.
    if (!may_edit_texts(role)) return {TEXTS_REFUSAL, {}};
    DocumentTexts out{typed.receipt.trimmed(), typed.act.trimmed()};
    if (out.receipt.isEmpty()) out.receipt = DEFAULT_RECEIPT_TEMPLATE;
    if (out.act.isEmpty()) out.act = DEFAULT_ACT_TEMPLATE;
    Transaction tx(db);
    db.exec(UPSERT, {QStringLiteral("receipt_template"), out.receipt});
    db.exec(UPSERT, {QStringLiteral("act_template"), out.act});
    tx.commit();
    // Returns the normalised texts, which can differ from those typed, so the caller can show what
    // was really stored.
    return {std::nullopt, out};
}

DocumentTexts ServiceSettings::standard_texts() { return {DEFAULT_RECEIPT_TEMPLATE, DEFAULT_ACT_TEMPLATE}; }
