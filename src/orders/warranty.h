#pragma once
// Warranty of a handed-over order, and the warranty repair that starts from it.
#include <QDate>
#include <QString>
#include <optional>

#include "store/row.h"

class DB;
class Clock;

// Where a warranty repair came from.
struct WarrantyOrigin {
    qint64 original_id = 0;
    QString original_ticket;
    bool original_exists = false;
};

class Warranty {
public:
    static inline const QString BUTTON = QStringLiteral("Гарантийный ремонт");

    // The last day the warranty covers, for an order that was handed over ("Выдан", with a
    // readable `issued_at`) with warranty days above 0; nothing otherwise. A warranty of N days
    // runs from the day after the hand-over and its N-th day is covered: issued on 01.03 with
    // 30 days, it covers 31.03 and not 01.04. Days are counted on the calendar: 29.02 is a day
    // like any other.
    static std::optional<QDate> last_day(const QString& status, const QString& issued_at, qint64 warranty_days);
    static std::optional<QDate> last_day(const Row& order);
    // On or before the last day.
    static bool covers(const QDate& last_day, const QDate& today) { return today <= last_day; }

    // "ДД.ММ.ГГГГ"
    static QString date_text(const QDate& day);
    // "На гарантии до 31.03.2026"
    static QString active_text(const QDate& last_day);
    // The button past the warranty: "Гарантия действовала до 31.03.2026"
    static QString ended_text(const QDate& last_day);
    // The new order's internal note: "Гарантийный ремонт по заказу ZT-0001"
    static QString note_for(const QString& ticket);

    // Records that the new order `repair_id` is a warranty repair of `original_id`, in the
    // caller's transaction (the first save of the new order). Nothing without an original, and
    // nothing when the original is gone by then.
    static void link(DB& db, const Clock& clock, qint64 repair_id, std::optional<qint64> original_id);
    // The order a warranty repair was opened from; nothing for any other order.
    static std::optional<WarrantyOrigin> origin_of(DB& db, qint64 repair_id);
};
