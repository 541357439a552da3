#pragma once
// The crash trials' plan: what each step writes, as a function of numbers, and the state the
// log of a run tells. Shared by the driver and the checker.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/formats.h"
#include "common/vocab.h"

namespace crash_plan {

// ---- What the plan writes, as a function of numbers ----

inline constexpr double INITIAL_STOCK = 1000000;
inline constexpr int STOCK_ITEMS = 3;
inline constexpr int IMPORT_ROWS = 40;
inline const QString DB_NAME = QStringLiteral("zentaro_crm.db");
inline const QString LOG_NAME = QStringLiteral("plan.log");
inline const QString FOREIGN_JOURNAL = QStringLiteral("foreign.journal");

// The statuses an editor order has after each stage: intake, resave, list change, hand-over.
inline const QStringList STAGE_STATUS = {QString(), QStringLiteral("Новый"), QStringLiteral("Диагностика"),
                                         STATUS_READY, STATUS_ISSUED};
inline constexpr int LAST_STAGE = 4;

inline QString ticket(int n) { return QStringLiteral("CT-%1").arg(n, 5, 10, QLatin1Char('0')); }
inline QString import_ticket(int batch, int row) {
    return QStringLiteral("IM-%1-%2").arg(batch, 4, 10, QLatin1Char('0')).arg(row, 2, 10, QLatin1Char('0'));
}
inline int stock_index(int n) { return n % STOCK_ITEMS; }
inline double part_price(int n) { return 100 + (n % 7) * 10; }
inline double part_qty(int n, int stage) { return (1 + n % 2) + (stage >= 2 ? 1 : 0); }
inline double service_price(int n) { return 500 + (n % 11) * 5 + 0.25; }
inline double final_cost(int n, int stage) {
    return formats::round2(part_qty(n, stage) * part_price(n) + service_price(n));
}
inline double paid_at(int n, int stage) {
    if (stage >= 4) return final_cost(n, stage);
    return formats::round2(200 + n % 5 + (stage >= 2 ? 150.5 : 0));
}
inline double handover_debt(int n) { return formats::round2(final_cost(n, 3) - paid_at(n, 3)); }
inline double payout_amount(int i) { return formats::round2(100 + i + (i % 100) / 100.0); }
inline double import_cost(int batch, int row) { return formats::round2(1000 + batch * 10 + row + 0.5); }
inline QString import_status(int row) { return STATUS_VALUES[row % STATUS_VALUES.size()]; }

// ---- The plan's state, as the log tells it ----

struct Model {
    std::map<int, int> stages;  // ticket number -> stage reached (1..LAST_STAGE)
    std::vector<int> payouts;   // payout numbers
    std::set<int> imports;      // import batch numbers
    bool operator==(const Model&) const = default;
};

struct Step {
    std::string kind;
    int number = 0;
};

struct Replay {
    Model model;
    std::map<int, Model> backups;  // backup number -> the state it holds
    std::optional<Step> in_flight;
    int steps = 0;

    void apply(const Step& s) {
        if (s.kind == "intake")
            model.stages[s.number] = 1;
        else if (s.kind == "resave" || s.kind == "status" || s.kind == "handover")
            ++model.stages[s.number];
        else if (s.kind == "payout")
            model.payouts.push_back(s.number);
        else if (s.kind == "import")
            model.imports.insert(s.number);
        else if (s.kind == "backup")
            backups[s.number] = model;
        else if (s.kind == "restore" || s.kind == "foreign_start")
            model = backups.at(s.number);
        ++steps;
    }
};

inline Replay read_log(const QString& path) {
    Replay r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return r;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QList<QByteArray> parts = raw.trimmed().split(' ');
        if (parts.value(0) == "B" && parts.size() == 3) {
            r.in_flight = Step{parts[1].toStdString(), parts[2].toInt()};
        } else if (parts.value(0) == "D" && r.in_flight) {
            r.apply(*r.in_flight);
            r.in_flight.reset();
        }
    }
    return r;
}

// Checks what a kill left in DIR against its log: prints one line, returns the exit code.
int check(const QString& dir);

}  // namespace crash_plan
