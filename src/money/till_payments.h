#pragma once
// Order payments through the till: a shop setting, off unless the administrator turns it on.
// With it on, every change of an order's paid amount in a save is booked in the cash journal as
// it happens (a prepayment at intake, a payment in between), so that the journal holds the money
// that went through the drawer and not only the debt settled at hand-over.
#include <QString>
#include <optional>

class DB;
class Clock;
class Row;

class TillPayments {
public:
    static inline const QString SETTING_KEY = QStringLiteral("order_payments_through_cash");
    static inline const QString SETTING_LABEL = QStringLiteral("Проводить оплаты заказов через кассу");
    static inline const QString ADMIN_ONLY = QStringLiteral("Изменять эту настройку может только администратор.");

    static bool enabled(DB& db);
    // Only the role "admin" changes it; for any other role nothing is written and the refusal
    // is returned.
    static std::optional<QString> set_enabled(DB& db, const QString& role, bool on);

    // Books the change of the paid amount made by one save, inside the save's transaction: the
    // raise as an income row "Оплата заказа {ticket}" with the form's method, a lowered amount
    // as a negative income row "Исправление оплаты заказа {ticket}". `before` is the stored row
    // the save started from (empty for a new order), `paid_now` the paid amount of the form
    // before any hand-over adds to it. Nothing when the setting is off or nothing changed.
    // Returns the amount booked.
    static double book_paid_change(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id, const Row& before,
                                   double paid_now, const QString& method);
};
