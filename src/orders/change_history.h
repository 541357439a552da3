#pragma once
#include <QtGlobal>

class DB;
class Clock;
class Row;

class ChangeHistory {
public:
    // Writes the audit entry for the changes of one order against its row read before them.
    static void record_repair_changes(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id, const Row& before);
};
