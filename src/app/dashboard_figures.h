#pragma once
// The dashboard's figures for one period, every one of them computed by SQLite. Reads only.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <string>
#include <vector>

#include "orders/order_list.h"

class DB;
class Clock;

// The period chooser's texts, in the chooser's order, and the one it starts at.
inline const QStringList DASHBOARD_PERIODS = {QStringLiteral("Сегодня"), QStringLiteral("Неделя"),
                                              QStringLiteral("Месяц"), QStringLiteral("Год"),
                                              QStringLiteral("Всё время")};
inline const QString DASHBOARD_START_PERIOD = QStringLiteral("Месяц");

struct EmployeeTakings {
    QString full_name;
    qint64 jobs = 0;
    double takings = 0;
};

struct StockCategory {
    QString category;  // a NULL category reads as empty, and groups apart from ''
    qint64 items = 0;
    double quantity = 0;
};

// A ready order that nobody has collected: its id, ticket and the day it became ready.
struct WaitingOrder {
    qint64 id = 0;
    QString ticket;
    QString ready_on;  // the first ten characters of completed_at
};

// One bar group of the money chart: a day ("YYYY-MM-DD") or a month ("YYYY-MM"), or the orders
// whose intake date SQLite cannot read (empty key; only without a period filter).
struct MoneyBucket {
    QString key;
    QString label;  // "20.12", "12.2026" or "без даты"
    double revenue = 0;
    double expenses = 0;
};

struct StatusCount {
    QString status;
    qint64 count = 0;
};

struct DashboardCard {
    QString label;
    QString value;
    QString colour;
};

struct DashboardFigures {
    QString period;  // as the chooser held it
    // Over the orders received in the period.
    qint64 total = 0;
    qint64 open = 0;
    qint64 ready = 0;
    double revenue = 0;
    double average = 0;
    // Whatever the period.
    qint64 today = 0;
    qint64 files = 0;
    // Cash expenses dated in the period.
    double expenses = 0;
    // All time: technicians and managers by takings, largest first, then in the order read.
    std::vector<EmployeeTakings> employees;
    // All time: stock rows grouped by category, in code point order.
    std::vector<StockCategory> stock;
    QString updated_at;  // DD.MM.YYYY HH:MM
    // Whatever the period: orders "Готов" whose completion day lies more than WAITING_DAYS days
    // back, and the oldest of them.
    qint64 waiting = 0;
    std::vector<WaitingOrder> waiting_oldest;

    // The period's revenue (issued orders by intake day) and expenses (by entry day), per day, or
    // per month for "Год" and all time; every day or month of the period is present. Their
    // sums are the card's revenue and the expenses line.
    std::vector<MoneyBucket> money;
    bool monthly = false;
    // The period's orders per status: every status of the program in its order, then any other
    // stored status. Their sum is the total card.
    std::vector<StatusCount> statuses;

    static constexpr int WAITING_DAYS = OrderList::WAITING_DAYS;
    static constexpr int WAITING_LISTED = 5;

    double net() const { return revenue - expenses; }

    // The five cards, left to right.
    std::vector<DashboardCard> cards() const;
    // The summary text: six lines, then the employee and stock blocks when they have rows.
    QString summary_text() const;
    // "Готовы и ждут выдачи больше 14 дней: 3"
    QString waiting_text() const;

    // Days from today for a chooser text; none (all time) for "Всё время" and any other text.
    static std::optional<int> period_offset(const QString& period);
    static DashboardFigures compute(DB& db, const Clock& clock, const QString& period);

    // The statements that compute() runs, in its order: the period's orders per intake day and
    // status, the files, the expenses, the employees, the stock, the number of waiting orders, the
    // oldest of them and the expenses per day or month. Fixed texts with bound values only.
    struct Query {
        std::string sql;
        QVariantList params;
    };
    static std::vector<Query> queries(const Clock& clock, const QString& period);
};

// The product's site as the dashboard button opens it: only a well-formed https address.
std::optional<QString> product_site_address(const QString& configured);
