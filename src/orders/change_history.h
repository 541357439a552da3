#pragma once
#include <QString>
#include <QtGlobal>
#include <vector>

class DB;
class Clock;
class Row;

// One row of the history window: an audit entry or a status transition.
struct HistoryEntry {
    QString date;
    QString user;
    QString action;
    QString details;
};

class ChangeHistory {
public:
    // Writes the audit entry for the changes of one order against its row read before them.
    // An empty `before` (no columns) stands for a new order: "Создание заказа", "—" as the
    // previous values. No changed tracked field, no entry.
    static void record_repair_changes(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id, const Row& before);

    // The lines record_repair_changes would write for this before and after row.
    static QStringList change_lines(DB& db, const Row& before, const Row& after);

    // The order's audit entries newest first, then its status transitions newest first.
    static std::vector<HistoryEntry> entries(DB& db, qint64 repair_id);
};
