#pragma once
#include <QDate>
#include <QString>
#include <optional>
#include <vector>

class DB;

// Earlier orders of the same device, found by its serial number or IMEI.
class DeviceHistory {
public:
    struct Visit {
        qint64 repair_id = 0;
        QString ticket;
        QString date;  // the intake date, YYYY-MM-DD
        QString status;
        std::optional<QDate> warranty_last_day;  // a handed-over order with a warranty
    };

    // Other orders whose trimmed serial number equals the trimmed `serial`, or whose trimmed
    // IMEI equals the trimmed `imei` (empty values match nothing), newest intake first, at most
    // `limit`. The order `repair_id` itself is never listed.
    static std::vector<Visit> visits(DB& db, std::optional<qint64> repair_id, const QString& serial,
                                     const QString& imei, int limit = 5);

    // "Этот аппарат уже был в ремонте: ZT-0012 (2026-03-01, Выдан), ..."; empty for none. With
    // `today` given, an order still under warranty reads "ZT-0012 (2026-03-01, Выдан, На гарантии
    // до 31.03.2026)".
    static QString line(const std::vector<Visit>& visits, const QDate& today = QDate());
    // ", На гарантии до 31.03.2026" for a visit under warranty on `today`, else empty.
    static QString warranty_part(const Visit& visit, const QDate& today);
};
