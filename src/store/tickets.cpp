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
    const std::string sql = std::string(
                                "SELECT ticket_no FROM repairs WHERE lower(ticket_no) = ? "
                                "UNION ALL SELECT ticket_no FROM repairs WHERE ") +
                            db.dialect().ticket_not_ascii;
    for (const Row& r : db.all(sql, {key}))
        if (ticket_key(r.text(u"ticket_no")) == key) return true;
    return false;
}

QString DB::next_ticket() {
    // Only the tickets that can hold the largest number are read, longest first through the
    // index on (length, text): within one length the first ticket of digits alone without a
    // leading zero, in text order from the top, is the largest of its length, and no shorter
    // ticket can hold more digits than the best one found. Tickets longer than the field, and
    // a number whose successor would not fit it, take no part.
    QStringList tickets;
    qsizetype best_digits = 0;
    const Dialect& d = dialect();
    const std::string from = std::string("FROM repairs ") + d.ticket_number_index + "WHERE " + d.ticket_number;
    const std::string longest =
        "SELECT length(ticket_no) AS n " + from + " AND length(ticket_no) < ? ORDER BY length(ticket_no) DESC LIMIT 1";
    const std::string of_length = "SELECT ticket_no " + from + " AND length(ticket_no) = ? ORDER BY ticket_no DESC";
    const auto longest_below = [&](qint64 bound) -> qint64 {
        const std::optional<Row> r = one(longest, {bound});
        return r && !r->is_null(u"n") ? r->integer(u"n") : 0;
    };
    qint64 length = longest_below(MAX_TICKET_LENGTH + 1);
    while (length > 3 && length - 3 >= best_digits) {
        for (const Row& r : all(of_length, {length})) {
            const QString t = r.text(u"ticket_no");
            tickets.append(t);
            qsizetype end = 3;
            while (end < t.size() && t[end].isDigit() && t[end].unicode() < 128) ++end;
            qsizetype first = 3;
            while (first < end && t[first] == QLatin1Char('0')) ++first;
            if (!successor_fits(t.mid(3, end - 3))) continue;
            best_digits = std::max(best_digits, end - first);
            if (end == t.size() && first == 3) break;  // digits alone, no leading zero
        }
        length = longest_below(length);
    }
    return first_free_ticket(*this, next_ticket_after(tickets));
}
