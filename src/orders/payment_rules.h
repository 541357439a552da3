#pragma once
#include <QString>
#include <algorithm>
#include <optional>

#include "common/formats.h"

// The four money figures of an order as the payment dialog and the save read them.
struct PaymentFigures {
    double gross = 0;  // cost before discount
    double discount = 0;
    double prepayment = 0;
    double paid = 0;  // prepayment included

    // To the kopeck and never below 0: a discount equal to the cost to the kopeck leaves nothing
    // to pay, and 0.1 + 0.2 less 0.3 is 0, not 5.55e-17.
    double total() const { return formats::round2(std::max(0.0, gross - discount)); }
};

// The money rules of an order.
class PaymentRules {
public:
    static inline const QString DIALOG_CHECK_TEXT =
        QStringLiteral("Проверьте суммы: скидка не больше стоимости; предоплата не больше оплаты.");

    // "Оплачено" when paid covers the final cost to the kopeck (0 >= 0 included), else "Частично" when
    // something is paid, else "Не оплачено".
    static QString payment_status(double paid, double final_cost);

    // Each amount read by the amount entry rule, an empty text counting 0.
    static std::optional<double> read(const QString& text);

    // Valid figures: finite, none negative, discount <= gross, prepayment <= paid (to the kopeck).
    static bool valid(const PaymentFigures& f);

    // The payment dialog's figures from its four texts, or nothing when they are not valid.
    static std::optional<PaymentFigures> check(const QString& gross, const QString& discount, const QString& prepayment,
                                               const QString& paid);

    // "Итого: 1700.00 • Долг: 200.00 • Переплата: 0.00", or the check text for invalid figures.
    static QString result_line(const std::optional<PaymentFigures>& figures);
    // The result line for a field whose text is no number at all: the limits are not the trouble.
    static QString not_a_number_line(const QString& field_label);
};
