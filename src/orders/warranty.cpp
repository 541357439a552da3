/*
 * Works out warranty dates from an order's status, hand-over time and day count, words them for
 * display, and keeps the link between a warranty repair and its original order. link() writes that
 * row and origin_of() reads it back.
 */
#include "orders/warranty.h"

#include "common/clock.h"
#include "common/formats.h"
#include "common/vocab.h"
#include "store/db.h"

std::optional<QDate> Warranty::last_day(const QString& status, const QString& issued_at, qint64 warranty_days) {
    if (status != STATUS_ISSUED || warranty_days <= 0) return std::nullopt;
    // The program writes "YYYY-MM-DD HH:MM:SS"; an imported or damaged text gives no warranty.
    if (formats::iso_date_error(issued_at.trimmed())) return std::nullopt;
    // Only the first ten characters count: "2026-03-01 18:40:00" gives 2026-03-01, so the hour
    // never shifts the last day.
    const QDate issued = QDate::fromString(issued_at.trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    if (!issued.isValid()) return std::nullopt;
    return issued.addDays(warranty_days);
}

// A NULL day count is passed as 0, which the other overload answers with no warranty.
std::optional<QDate> Warranty::last_day(const Row& order) {
    return last_day(order.text(u"status"), order.text(u"issued_at"),
                    order.is_null(u"warranty_days") ? 0 : order.integer(u"warranty_days"));
}

QString Warranty::date_text(const QDate& day) { return day.toString(QStringLiteral("dd.MM.yyyy")); }

QString Warranty::active_text(const QDate& last_day) { return QStringLiteral("На гарантии до ") + date_text(last_day); }

QString Warranty::ended_text(const QDate& last_day) {
    return QStringLiteral("Гарантия действовала до ") + date_text(last_day);
}

QString Warranty::note_for(const QString& ticket) { return QStringLiteral("Гарантийный ремонт по заказу ") + ticket; }

void Warranty::link(DB& db, const Clock& clock, qint64 repair_id, std::optional<qint64> original_id) {
    if (!original_id) return;
    // The SELECT supplies the row, so a missing original inserts nothing. The ticket is copied so
    // that it stays readable after the original is deleted.
    db.exec(
        "INSERT INTO warranty_repairs(repair_id, original_id, original_ticket, created_at) "
        "SELECT ?, id, ticket_no, ? FROM repairs WHERE id = ?",
        {repair_id, now_str(clock), *original_id});
}

std::optional<WarrantyOrigin> Warranty::origin_of(DB& db, qint64 repair_id) {
    // LEFT JOIN keeps the link in the result when the original order is gone; present is then 0.
    const auto r = db.one(
        "SELECT w.original_id, w.original_ticket, r.id IS NOT NULL AS present FROM warranty_repairs w "
        "LEFT JOIN repairs r ON r.id = w.original_id WHERE w.repair_id = ?",
        {repair_id});
    if (!r) return std::nullopt;
    return WarrantyOrigin{r->integer(u"original_id"), r->text(u"original_ticket"), r->integer(u"present") != 0};
}
