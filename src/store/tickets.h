#pragma once
#include <QStringList>

class DB;

// The longest ticket number the order form and the import take.
inline constexpr int MAX_TICKET_LENGTH = 64;

// The proposal after the given tickets, each already known to match GLOB 'ZT-[0-9]*': the
// digit run after "ZT-" is handled as a decimal string, so no length overflows. A number whose
// successor would not fit in MAX_TICKET_LENGTH characters is passed over.
QString next_ticket_after(const QStringList& tickets);
// Whether the number after "ZT-" of this ticket (digits only) can be followed by a proposal
// that fits the field.
bool successor_fits(const QString& digits);

// The proposal itself when no stored ticket equals it ignoring case, else the first free one
// after it; empty when none fits the field.
QString first_free_ticket(DB& db, const QString& proposal);

// Two tickets that differ only in letter case, in any alphabet, are one ticket: this is the
// text they share.
QString ticket_key(const QString& ticket);
// Whether a stored order has this ticket, ignoring letter case.
bool ticket_in_use(DB& db, const QString& ticket);
