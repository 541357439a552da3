#include "orders/payment_rules.h"

#include <algorithm>
#include <cmath>

#include "common/formats.h"
#include "common/vocab.h"

QString PaymentRules::payment_status(double paid, double final_cost) {
    // Money is counted in kopecks, both figures rounded by the one money rule first, as the
    // hand-over counts the debt: binary noise of a sum such as 3 x 15.55 is no debt.
    if (formats::kopecks(final_cost) <= formats::kopecks(paid)) return PAYMENT_VALUES.at(2);
    if (formats::kopecks(paid) > 0) return PAYMENT_VALUES.at(1);
    return PAYMENT_VALUES.at(0);
}

std::optional<double> PaymentRules::read(const QString& text) { return formats::read_amount_or(text, 0.0); }

bool PaymentRules::valid(const PaymentFigures& f) {
    for (double v : {f.gross, f.discount, f.prepayment, f.paid})
        if (!formats::within_bounds(v) || v < 0) return false;
    // Compared in kopecks: a discount of the lines' total as shown (59.70) is not above their
    // binary sum (59.699999999999996), and 1000.004 off 1000 is 1000.00 off 1000.00.
    return formats::kopecks(f.discount) <= formats::kopecks(f.gross) &&
           formats::kopecks(f.prepayment) <= formats::kopecks(f.paid);
}

std::optional<PaymentFigures> PaymentRules::check(const QString& gross, const QString& discount,
                                                  const QString& prepayment, const QString& paid) {
    const auto g = read(gross), d = read(discount), pre = read(prepayment), p = read(paid);
    if (!g || !d || !pre || !p) return std::nullopt;
    const PaymentFigures f{*g, *d, *pre, *p};
    if (!valid(f)) return std::nullopt;
    return f;
}

QString PaymentRules::result_line(const std::optional<PaymentFigures>& figures) {
    if (!figures) return DIALOG_CHECK_TEXT;
    const double total = figures->total();
    const double balance = total - figures->paid;
    return QStringLiteral("Итого: ") + formats::money2(total) + QStringLiteral(" • Долг: ") +
           formats::money2(std::max(0.0, balance)) + QStringLiteral(" • Переплата: ") +
           formats::money2(std::max(0.0, -balance));
}

QString PaymentRules::not_a_number_line(const QString& field_label) {
    return QStringLiteral("Введите число в поле «%1».").arg(field_label);
}
