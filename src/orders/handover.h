#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class DB;
class Clock;
class Row;

// What the hand-over confirmation shows for one order.
struct HandoverInfo {
    QString ticket_no;
    double debt = 0;        // to the kopeck, never negative
    QString preset_method;  // one of Handover::METHODS
};

// The hand-over confirmation: it only asks. The chosen method, or nothing when it was declined.
// What it answers is booked by the caller inside the transaction of the status change.
using AskHandover = std::function<std::optional<QString>(const HandoverInfo&)>;

// The payment that closes an order before it is handed over: the remaining debt is booked as
// one income row of the cash journal and the order becomes fully paid.
class Handover {
public:
    // The methods offered ("Не выбран" is not one of them).
    static inline const QStringList METHODS = {QStringLiteral("Наличные"), QStringLiteral("Карта"),
                                               QStringLiteral("СБП"), QStringLiteral("Банковский перевод"),
                                               QStringLiteral("Смешанная оплата")};

    // Final cost minus paid, both to the kopeck, never below 0.
    static double debt(double final_cost, double paid);
    // The debt of a stored order row, a null amount counting 0.
    static double debt_of(const Row& order);
    // What the confirmation shows for these figures; the method preset is `method` when it is
    // one of METHODS, else "Наличные".
    static HandoverInfo info(const QString& ticket_no, double final_cost, double paid, const QString& method);
    // The confirmation of a stored order as it is stored; nothing when the order is gone.
    static std::optional<HandoverInfo> read(DB& db, qint64 repair_id);

    // Writes the cash row of a confirmed debt (> 0) in the caller's transaction.
    static void book_cash(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id, const QString& ticket_no,
                          double debt, const QString& method);
};
