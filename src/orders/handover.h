#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class DB;
class Clock;

// What the hand-over confirmation shows for one order.
struct HandoverInfo {
    QString ticket_no;
    double debt = 0;        // never negative
    QString preset_method;  // one of Handover::METHODS
};

// The payment that closes an order before it is handed over: the remaining debt is booked as
// one income row of the cash journal and the order becomes fully paid.
class Handover {
public:
    // The methods offered ("Не выбран" is not one of them).
    static inline const QStringList METHODS = {QStringLiteral("Наличные"), QStringLiteral("Карта"),
                                               QStringLiteral("СБП"), QStringLiteral("Банковский перевод"),
                                               QStringLiteral("Смешанная оплата")};

    // Nothing when the order is gone. The debt is from the stored amounts, a null one counting 0.
    static std::optional<HandoverInfo> read(DB& db, qint64 repair_id);

    // Books the debt with the chosen method. With no debt nothing is written. The cash row and
    // the order update are one transaction. Returns the amount booked.
    static double confirm(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id, const QString& method);
};
