#pragma once
// The day's close ("Закрыть смену"): what the cash journal says should be in the drawer since
// the last close, set against the cash counted, recorded once and never changed afterwards.
#include <QString>
#include <optional>

#include "store/row.h"

class DB;
class Clock;

// The journal since the last close, income less expense of each payment method.
struct ShiftFigures {
    qint64 previous_close_id = 0;  // 0: there was no close yet
    QString previous_closed_at;    // empty without one
    qint64 first_cash_id = 0;      // the rows counted are those after first_cash_id ...
    qint64 last_cash_id = 0;       // ... up to and including last_cash_id
    qint64 rows = 0;
    double opening = 0;   // the cash counted at the last close, left in the drawer
    double cash = 0;      // "Наличные"
    double unmarked = 0;  // rows without a method: manual entries, payouts (paid from the drawer)
    double card = 0;      // "Карта"
    double sbp = 0;       // "СБП"
    double transfer = 0;  // "Банковский перевод"
    double mixed = 0;     // "Смешанная оплата": its cash part is not known
    // What should be in the drawer: the opening cash, the cash and the rows without a method.
    double expected_cash() const;
    bool same_as(const ShiftFigures& other) const;
};

// One recorded close.
struct ShiftCloseRecord {
    qint64 id = 0;
    QString closed_at;
    QString closed_by;  // the user's full name, "—" when the user is gone
    ShiftFigures figures;
    double expected = 0;
    double counted = 0;
    double difference = 0;  // counted less expected
    QString comment;
};

struct ShiftCloseResult {
    std::optional<qint64> id;  // the recorded close; none after a refusal
    QString refusal;
};

class ShiftClose {
public:
    static inline const QString NO_RIGHT = QStringLiteral("Нет права изменять кассу.");
    static inline const QString BAD_COUNTED =
        QStringLiteral("Введите пересчитанную сумму наличных: число не меньше нуля.");
    static inline const QString CHANGED =
        QStringLiteral("Касса изменилась, пока шло закрытие смены. Проверьте суммы и закройте смену заново.");

    // A longer comment is cut, so that the close's document stays one page.
    static constexpr int MAX_COMMENT = 500;

    // The figures of the shift that is open now.
    static ShiftFigures current(DB& db);
    // The counted cash as typed (amount entry rule; empty is not a number, negative refused).
    static std::optional<double> read_counted(const QString& text);
    // Records the close of the shift `shown` (the figures the user looked at) in one transaction:
    // refused without cash.edit, for an unreadable count, or when the journal or the last close
    // changed since `shown` was read.
    static ShiftCloseResult close(DB& db, const Clock& clock, const UserRecord& user, const ShiftFigures& shown,
                                  const QString& counted_text, const QString& comment);
    static std::optional<ShiftCloseRecord> read(DB& db, qint64 id);
    static std::optional<ShiftCloseRecord> last(DB& db);

    // "Последнее закрытие смены: 21.12.2026 18:05, Иванов Иван. Ожидалось 1500.00, пересчитано
    // 1450.00"; and the difference apart, "расхождение -50.00", so that it can stand in red.
    static QString last_close_text(const std::optional<ShiftCloseRecord>& record);
    static QString difference_text(const ShiftCloseRecord& record);
    // "21.12.2026 18:05" of a stored timestamp.
    static QString shown_time(const QString& timestamp);
};
