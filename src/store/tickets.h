#pragma once
#include <QStringList>

// The proposal after the given tickets, each already known to match GLOB 'ZT-[0-9]*': the
// digit run after "ZT-" is handled as a decimal string, so no length overflows.
QString next_ticket_after(const QStringList& tickets);
