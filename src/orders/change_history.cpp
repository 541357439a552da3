/*
 * Compares an order's row before and after a save, stores the differences as one audit_log entry,
 * and reads the order's history back for display. record_repair_changes fetches the new row and
 * leaves the comparison to change_lines, which walks the TRACKED table. entries joins those stored
 * texts with the rows of status_history.
 */
#include "orders/change_history.h"

#include <QStringList>

#include "common/clock.h"
#include "common/formats.h"
#include "store/db.h"

namespace {

// The column is UTF-16 to serve directly as a key into a Row; the label is UTF-8 and is converted
// when a line is built.
struct Tracked {
    const char16_t* column;
    const char* label;
};

// The order columns whose changes the history records, in the order of its lines.
const Tracked TRACKED[] = {
    {u"status", "Статус"},
    {u"estimated_cost", "Предварительная стоимость"},
    {u"final_cost", "Итого после скидки"},
    {u"discount", "Скидка"},
    {u"prepayment", "Предоплата"},
    {u"paid_amount", "Всего оплачено"},
    {u"payment_method", "Способ оплаты"},
    {u"assigned_master_id", "Мастер"},
};

const QString NONE_MARK = QStringLiteral("—");

// Returns a QVariant so that change_lines can treat the name like any other column value. A null
// id and an id without a user row read the same, so going from one to the other makes no line.
QVariant master_name(DB& db, const QVariant& id) {
    if (!id.isNull()) {
        if (const auto u = db.one("SELECT full_name FROM users WHERE id = ?", {id})) return u->text(u"full_name");
    }
    return QStringLiteral("Не назначен");
}

QString user_name(DB& db, const QVariant& id) {
    if (!id.isNull()) {
        if (const auto u = db.one("SELECT full_name FROM users WHERE id = ?", {id})) return u->text(u"full_name");
    }
    return NONE_MARK;
}

}  // namespace

QStringList ChangeHistory::change_lines(DB& db, const Row& before, const Row& after) {
    QStringList lines;
    const bool is_new = before.empty();
    for (const Tracked& t : TRACKED) {
        const QStringView column(t.column);
        const bool master = column == u"assigned_master_id";
        // Without a before row there is no previous value at all ("—"); for the technician
        // the absence of one still reads as "Не назначен".
        std::optional<QVariant> previous;
        if (!is_new)
            previous = master ? master_name(db, before[column]) : before[column];
        else if (master)
            previous = master_name(db, QVariant());
        const QVariant current = master ? master_name(db, after[column]) : after[column];
        // For a new order `previous` is unset in every column but the technician's, so each of
        // those gets a line, even when its value is empty. An unassigned technician compares equal
        // to "Не назначен" and is left out.
        if (previous && *previous == current) continue;
        lines << QString::fromUtf8(t.label) + QStringLiteral(": ") +
                     (previous ? formats::field_text(*previous) : NONE_MARK) + QStringLiteral(" → ") +
                     formats::field_text(current);
    }
    return lines;
}

void ChangeHistory::record_repair_changes(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id,
                                          const Row& before) {
    // The new values come from the table, so call this after the order has been written, with
    // `before` read ahead of that write. An order that is not found leaves no entry.
    const auto after = db.one("SELECT * FROM repairs WHERE id = ?", {repair_id});
    if (!after) return;
    const QStringList lines = change_lines(db, before, *after);
    if (lines.isEmpty()) return;
    db.exec(
        "INSERT INTO audit_log(user_id, action, entity, entity_id, details, created_at) "
        "VALUES(?, ?, 'repair', ?, ?, ?)",
        {user_id, before.empty() ? QStringLiteral("Создание заказа") : QStringLiteral("Изменение заказа"), repair_id,
         lines.join(QLatin1Char('\n')), now_str(clock)});
}

// The two lists are not merged by time: a status transition stands below the audit entries even
// when it is newer. Within each list the order is by id, not by the date shown.
std::vector<HistoryEntry> ChangeHistory::entries(DB& db, qint64 repair_id) {
    std::vector<HistoryEntry> out;
    for (const Row& r : db.all("SELECT created_at, user_id, action, details FROM audit_log "
                               "WHERE entity = 'repair' AND entity_id = ? ORDER BY id DESC",
                               {repair_id}))
        out.push_back({r.text(u"created_at"), user_name(db, r[u"user_id"]), r.text(u"action"), r.text(u"details")});
    for (const Row& r : db.all("SELECT changed_at, changed_by, old_status, new_status FROM status_history "
                               "WHERE repair_id = ? ORDER BY id DESC",
                               {repair_id}))
        out.push_back({r.text(u"changed_at"), user_name(db, r[u"changed_by"]), QStringLiteral("Переход статуса"),
                       r.text(u"old_status") + QStringLiteral(" → ") + r.text(u"new_status")});
    return out;
}
