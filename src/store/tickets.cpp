#include "store/tickets.h"

#include "common/formats.h"
#include "store/db.h"

namespace {

QString proposal(const QString& number) {
    QString next = number;
    if (next.size() < 4) next = QString(4 - next.size(), QLatin1Char('0')) + next;
    return QStringLiteral("ZT-") + next;
}

}  // namespace

bool successor_fits(const QString& digits) {
    return proposal(formats::increment_digit_string(digits)).size() <= MAX_TICKET_LENGTH;
}

QString next_ticket_after(const QStringList& tickets) {
    QString best = QStringLiteral("0");
    for (const QString& t : tickets) {
        QString digits;
        for (qsizetype i = 3; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i) digits += t[i];
        if (digits.isEmpty() || !successor_fits(digits)) continue;
        if (formats::compare_digit_strings(digits, best) > 0) best = formats::strip_leading_zeros(digits);
    }
    return proposal(formats::increment_digit_string(best));
}

QString first_free_ticket(DB& db, const QString& first) {
    // Only a ticket of another letter case ("zt-0013" beside a proposed "ZT-0013") or one read
    // past by the proposal rule can stand in the way, so this rarely takes a second step.
    QString candidate = first;
    while (candidate.size() <= MAX_TICKET_LENGTH && ticket_in_use(db, candidate))
        candidate = proposal(formats::increment_digit_string(candidate.mid(3)));
    return candidate.size() <= MAX_TICKET_LENGTH ? candidate : QString();
}

QString ticket_key(const QString& ticket) { return ticket.toCaseFolded(); }

bool ticket_in_use(DB& db, const QString& ticket) {
    // SQLite's lower() folds ASCII letters only. The index on it finds every stored ticket of
    // plain ASCII characters that equals this one ignoring case; the few tickets holding any
    // other character (Cyrillic letters among them) are read through a partial index of their
    // own and compared with full case folding here. Neither index is unique, so a file that
    // already holds two such tickets still opens and saves.
    const QString key = ticket_key(ticket);
    for (const Row& r : db.all("SELECT ticket_no FROM repairs WHERE lower(ticket_no) = ? "
                               "UNION ALL SELECT ticket_no FROM repairs WHERE ticket_no GLOB '*[^ -~]*'",
                               {key}))
        if (ticket_key(r.text(u"ticket_no")) == key) return true;
    return false;
}
