#pragma once
// The cash journal: one row per income or expense, never edited, only added and deleted.
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

class DB;
class Clock;

inline const QString CASH_INCOME = QStringLiteral("Доход");
inline const QString CASH_EXPENSE = QStringLiteral("Расход");
inline const QString CASH_CATEGORY_OTHER = QStringLiteral("Прочее");
inline const QString CASH_CATEGORY_REPAIR = QStringLiteral("Оплата ремонта");
inline const QString CASH_CATEGORY_PAYOUT = QStringLiteral("Зарплата мастеру");

struct CashEntry {
    qint64 id = 0;
    QString entry_date;
    QString kind;
    QVariant amount;  // as stored
    QString comment;
    // The amount exactly as the stored number reads (1500.0, 99.99), unrounded.
    QString amount_text() const;
};

struct CashListing {
    std::vector<CashEntry> rows;  // newest first
    double income = 0;            // over every row of the journal, listed or not
    double expense = 0;
    qint64 all_rows = 0;  // rows in the journal
    double balance() const { return income - expense; }
    // "Доход: 1500.00   Расход: 200.00   Остаток: 1300.00"
    QString totals_text() const;
    // "Показаны последние 500 записей из 1234" when rows are left out of the list, else empty.
    QString listed_text() const;
};

struct CashAddResult {
    std::optional<qint64> id;  // the new row; none after a refusal
    QString warning;           // why nothing was written
};

class CashJournal {
public:
    static constexpr int LISTED_ROWS = 500;

    // The newest LISTED_ROWS rows, and the totals of the whole journal.
    static CashListing recent(DB& db);
    // A manual row of kind "Доход" or "Расход", category "Прочее", the amount as typed (empty
    // is 0, no test of sign) and the comment trimmed.
    static CashAddResult add_cash(DB& db, const Clock& clock, qint64 user_id, const QString& kind,
                                  const QString& amount_text, const QString& comment);
    // Deletes one row; nothing else changes (an order stays paid, a payout stays recorded).
    static void delete_cash(DB& db, qint64 id);
};
