#include "store/tickets.h"

#include "common/formats.h"

QString next_ticket_after(const QStringList& tickets) {
    QString best = QStringLiteral("0");
    for (const QString& t : tickets) {
        QString digits;
        for (qsizetype i = 3; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i) digits += t[i];
        if (digits.isEmpty()) continue;
        if (formats::compare_digit_strings(digits, best) > 0) best = formats::strip_leading_zeros(digits);
    }
    QString next = formats::increment_digit_string(best);
    if (next.size() < 4) next = QString(4 - next.size(), QLatin1Char('0')) + next;
    return QStringLiteral("ZT-") + next;
}
