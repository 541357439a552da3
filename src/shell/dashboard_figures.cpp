#include "shell/dashboard_figures.h"

#include <QDate>
#include <QUrl>
#include <map>

#include "common/clock.h"
#include "common/formats.h"
#include "common/vocab.h"
#include "store/db.h"

namespace {

// The orders of the period in one pass. date() reads the intake date as SQLite does, so a text
// it cannot read passes no period filter and is never today's. Every order received today lies
// inside every period, so "today" is counted in the same pass. The average is the sum over the
// count, as AVG() computes it.
//
// Over months ("Год", all time) the orders are counted and summed per status, which the index by
// status yields without a sort; the revenue per month is a statement of its own. Over days (the
// shorter periods: few orders pass the filter) they are grouped per status and day in one go,
// and the revenue per day comes out of the same pass.
constexpr const char* ORDERS_BY_STATUS =
    "WITH s AS MATERIALIZED (SELECT status, COUNT(*) AS n, SUM(final_cost) AS amount, "
    "SUM(date(received_at) = ?1) AS today FROM repairs";
constexpr const char* ORDERS_IN_PERIOD = " WHERE date(received_at) >= date(?1, ?2)";
constexpr const char* ORDERS_BY_STATUS_END = " GROUP BY status) ";
constexpr const char* ORDERS_BY_STATUS_AND_DAY =
    "WITH g AS MATERIALIZED (SELECT status, date(received_at) AS day, COUNT(*) AS n, SUM(final_cost) AS amount "
    "FROM repairs WHERE date(received_at) >= date(?1, ?2) GROUP BY status, day), "
    "s AS MATERIALIZED (SELECT status, SUM(n) AS n, SUM(amount) AS amount, "
    "SUM(CASE WHEN day = ?1 THEN n ELSE 0 END) AS today FROM g GROUP BY status) ";
// The per-status rows (part 0) for the chart, then one row of totals (part 1).
constexpr const char* ORDERS_TOTALS =
    "SELECT 0 AS part, status, NULL AS bucket, n AS total, 0 AS revenue, 0 AS average, 0 AS open, 0 AS ready, "
    "0 AS today FROM s "
    "UNION ALL "
    "SELECT 1, NULL, NULL, COALESCE(SUM(n), 0), "
    "COALESCE(SUM(CASE WHEN status = 'Выдан' THEN amount END), 0), "
    "COALESCE(SUM(CASE WHEN status = 'Выдан' THEN amount END) / SUM(CASE WHEN status = 'Выдан' THEN n END), 0), "
    "COALESCE(SUM(CASE WHEN status NOT IN ('Выдан', 'Отказ / без ремонта') THEN n END), 0), "
    "COALESCE(SUM(CASE WHEN status = 'Готов' THEN n END), 0), "
    "COALESCE(SUM(today), 0) "
    "FROM s";
// Over days: the revenue per day (part 2) from the same groups.
constexpr const char* ORDERS_REVENUE_BY_DAY =
    " UNION ALL SELECT 2, NULL, day, 0, SUM(amount), 0, 0, 0, 0 FROM g WHERE status = 'Выдан' GROUP BY day";

// Revenue per month (?1 = 7) over the same dates that the figures read. Most intake dates are
// stored as "YYYY-MM-DD…", and for them date() is the first ten characters: those are summed per
// stored day straight from the index by status and day, without a sort. The few others (a date
// date() reads differently or not at all, which makes a NULL bucket) are summed by date() itself.
constexpr const char* REVENUE_BUCKETS =
    "WITH d AS (SELECT substr(received_at, 1, 10) AS day, SUM(final_cost) AS amount FROM repairs "
    "WHERE status = 'Выдан' AND date(received_at) = substr(received_at, 1, 10)";
// For the dates stored as "YYYY-MM-DD…" the period test compares the stored day, which the index
// holds in order: the scan starts at the period's first day.
constexpr const char* REVENUE_STORED_DAYS_IN_PERIOD = " AND substr(received_at, 1, 10) >= date(?2, ?3)";
constexpr const char* REVENUE_IN_PERIOD = " AND date(received_at) >= date(?2, ?3)";
constexpr const char* REVENUE_OTHER_DAYS =
    " GROUP BY substr(received_at, 1, 10) "
    "UNION ALL SELECT date(received_at), SUM(final_cost) FROM repairs "
    "WHERE status = 'Выдан' AND date(received_at) IS NOT substr(received_at, 1, 10)";
constexpr const char* REVENUE_BY_MONTH =
    " GROUP BY date(received_at)) "
    "SELECT substr(day, 1, ?1) AS bucket, SUM(amount) AS amount FROM d GROUP BY bucket";
// Expenses per day (?1 = 10) or month (?1 = 7); a date that date() cannot read makes a NULL bucket.
constexpr const char* EXPENSE_BUCKETS =
    "SELECT substr(date(entry_date), 1, ?1) AS bucket, SUM(amount) AS amount FROM cash WHERE kind = 'Расход'";
constexpr const char* EXPENSE_IN_PERIOD = " AND date(entry_date) >= date(?2, ?3)";
constexpr const char* BY_BUCKET = " GROUP BY bucket";

// A month axis longer than this (a stray date centuries away) shows only the months with data.
constexpr int MAX_FILLED_MONTHS = 600;

QString bucket_label(const QString& key) {
    if (key.isEmpty()) return QStringLiteral("без даты");
    if (key.size() == 7) return key.mid(5, 2) + QLatin1Char('.') + key.left(4);
    return key.mid(8, 2) + QLatin1Char('.') + key.mid(5, 2);
}

constexpr const char* EXPENSES_SELECT = "SELECT COALESCE(SUM(amount), 0) FROM cash WHERE kind = 'Расход'";
constexpr const char* EXPENSES_IN_PERIOD = " AND date(entry_date) >= date(?1, ?2)";

constexpr const char* FILES_SELECT = "SELECT COUNT(*) FROM repair_media";

// Every technician and manager, with or without orders, blocked ones included; each one's
// orders are read from the index by technician, so nothing is sorted but the few users.
constexpr const char* EMPLOYEES_SELECT =
    "SELECT u.full_name AS full_name, "
    "(SELECT COUNT(*) FROM repairs r WHERE r.assigned_master_id = u.id) AS jobs, "
    "(SELECT COALESCE(SUM(r.final_cost), 0) FROM repairs r "
    "WHERE r.assigned_master_id = u.id AND r.status = 'Выдан') AS takings "
    "FROM users u WHERE u.role IN ('master', 'manager') "
    "ORDER BY takings DESC, u.id";

constexpr const char* STOCK_SELECT =
    "SELECT category, COUNT(*) AS items, COALESCE(SUM(qty), 0) AS quantity "
    "FROM inventory GROUP BY category ORDER BY category";

// Ready orders not collected: the completion day read by date(), more than 14 days before
// today (the 15th day back is the first that counts), oldest first. The count covers every
// such order, the rows only the first five.
constexpr const char* WAITING_SELECT =
    "SELECT id, ticket_no, completed_at, COUNT(*) OVER () AS n FROM repairs "
    "WHERE status = 'Готов' AND date(completed_at) < date(?1, ?2) "
    "ORDER BY date(completed_at), completed_at, id LIMIT ?3";

const QString RUB = QStringLiteral(" ₽");

}  // namespace

std::optional<int> DashboardFigures::period_offset(const QString& period) {
    if (period == u"Сегодня") return 0;
    if (period == u"Неделя") return -7;
    if (period == u"Месяц") return -30;
    if (period == u"Год") return -365;
    return std::nullopt;
}

std::vector<DashboardFigures::Query> DashboardFigures::queries(const Clock& clock, const QString& period) {
    const QString today = date_str(clock);
    const std::optional<int> offset = period_offset(period);
    const Query waiting_orders{WAITING_SELECT, {today, QStringLiteral("-%1 days").arg(WAITING_DAYS), WAITING_LISTED}};
    const int month = 7;
    if (!offset)
        return {{std::string(ORDERS_BY_STATUS) + ORDERS_BY_STATUS_END + ORDERS_TOTALS, {today}},
                {FILES_SELECT, {}},
                {EXPENSES_SELECT, {}},
                {EMPLOYEES_SELECT, {}},
                {STOCK_SELECT, {}},
                waiting_orders,
                {std::string(EXPENSE_BUCKETS) + BY_BUCKET, {month}},
                {std::string(REVENUE_BUCKETS) + REVENUE_OTHER_DAYS + REVENUE_BY_MONTH, {month}}};
    // The day shift as a date() modifier, e.g. "-30 days".
    const QString shift = QString::number(*offset) + QStringLiteral(" days");
    const QVariantList range{today, shift};
    std::vector<Query> q{{},
                         {FILES_SELECT, {}},
                         {std::string(EXPENSES_SELECT) + EXPENSES_IN_PERIOD, range},
                         {EMPLOYEES_SELECT, {}},
                         {STOCK_SELECT, {}},
                         waiting_orders};
    if (*offset > -365) {
        const int day = 10;
        q[0] = {std::string(ORDERS_BY_STATUS_AND_DAY) + ORDERS_TOTALS + ORDERS_REVENUE_BY_DAY, range};
        q.push_back({std::string(EXPENSE_BUCKETS) + EXPENSE_IN_PERIOD + BY_BUCKET, {day, today, shift}});
    } else {
        q[0] = {std::string(ORDERS_BY_STATUS) + ORDERS_IN_PERIOD + ORDERS_BY_STATUS_END + ORDERS_TOTALS, range};
        q.push_back({std::string(EXPENSE_BUCKETS) + EXPENSE_IN_PERIOD + BY_BUCKET, {month, today, shift}});
        q.push_back({std::string(REVENUE_BUCKETS) + REVENUE_STORED_DAYS_IN_PERIOD + REVENUE_OTHER_DAYS +
                         REVENUE_IN_PERIOD + REVENUE_BY_MONTH,
                     {month, today, shift}});
    }
    return q;
}

DashboardFigures DashboardFigures::compute(DB& db, const Clock& clock, const QString& period) {
    const std::vector<Query> q = queries(clock, period);
    DashboardFigures f;
    f.period = period;
    std::map<QString, MoneyBucket> money;  // code point order is date order; the empty key first

    std::map<QString, qint64> by_status;
    for (const Row& r : db.all(q[0].sql, q[0].params)) {
        if (r.integer(u"part") == 0) {
            by_status[r.text(u"status")] += r.integer(u"total");
            continue;
        }
        if (r.integer(u"part") == 2) {
            money[r.text(u"bucket")].revenue = r.real(u"revenue");
            continue;
        }
        f.total = r.integer(u"total");
        f.revenue = r.real(u"revenue");
        f.average = r.real(u"average");
        f.open = r.integer(u"open");
        f.ready = r.integer(u"ready");
        f.today = r.integer(u"today");
    }
    for (const QString& s : STATUS_VALUES) {
        f.statuses.push_back({s, by_status.count(s) ? by_status[s] : 0});
        by_status.erase(s);
    }
    for (const auto& [status, n] : by_status) f.statuses.push_back({status, n});

    f.files = db.scalar(q[1].sql, q[1].params).toLongLong();
    f.expenses = db.scalar(q[2].sql, q[2].params).toDouble();
    for (const Row& r : db.all(q[3].sql, q[3].params))
        f.employees.push_back({r.text(u"full_name"), r.integer(u"jobs"), r.real(u"takings")});
    for (const Row& r : db.all(q[4].sql, q[4].params))
        f.stock.push_back({r.text(u"category"), r.integer(u"items"), r.real(u"quantity")});
    for (const Row& r : db.all(q[5].sql, q[5].params)) {
        f.waiting = r.integer(u"n");
        f.waiting_oldest.push_back({r.integer(u"id"), r.text(u"ticket_no"), r.text(u"completed_at").left(10)});
    }

    // The chart's days or months: those with figures, and every one of the period up to today.
    const std::optional<int> offset = period_offset(period);
    f.monthly = !offset || *offset <= -365;
    for (const Row& r : db.all(q[6].sql, q[6].params)) money[r.text(u"bucket")].expenses = r.real(u"amount");
    if (q.size() > 7)
        for (const Row& r : db.all(q[7].sql, q[7].params)) money[r.text(u"bucket")].revenue = r.real(u"amount");
    const QDate today = clock.now().date();
    if (offset && !f.monthly) {
        for (QDate d = today.addDays(*offset); d <= today; d = d.addDays(1))
            money.try_emplace(d.toString(QStringLiteral("yyyy-MM-dd")));
    } else {
        QDate first(today.year(), today.month(), 1);
        if (offset) first = today.addDays(*offset);
        const auto dated = money.upper_bound(QString());
        if (!offset && dated != money.end()) first = QDate::fromString(dated->first, QStringLiteral("yyyy-MM"));
        first = QDate(first.year(), first.month(), 1);
        const QDate last(today.year(), today.month(), 1);
        if (first.isValid() && first.daysTo(last) / 31 < MAX_FILLED_MONTHS)
            for (QDate m = first; m <= last; m = m.addMonths(1))
                money.try_emplace(m.toString(QStringLiteral("yyyy-MM")));
    }
    for (auto& [key, bucket] : money) {
        bucket.key = key;
        bucket.label = bucket_label(key);
        f.money.push_back(bucket);
    }

    f.updated_at = clock.now().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    return f;
}

std::vector<DashboardCard> DashboardFigures::cards() const {
    return {
        {QStringLiteral("Всего ремонтов"), QString::number(total), QStringLiteral("#087FC4")},
        {QStringLiteral("Открытые"), QString::number(open), QStringLiteral("#0D9AA6")},
        {QStringLiteral("Готовы к выдаче"), QString::number(ready), QStringLiteral("#16A36A")},
        {QStringLiteral("За сегодня"), QString::number(today), QStringLiteral("#F28A32")},
        {QStringLiteral("Выручка"), formats::fixed(revenue, 0, true) + RUB, QStringLiteral("#2563B8")},
    };
}

QString DashboardFigures::summary_text() const {
    QStringList lines = {
        QStringLiteral("Средний чек: ") + formats::fixed(average, 2, true) + RUB,
        QStringLiteral("Расходы: ") + formats::fixed(expenses, 2, true) + RUB,
        QStringLiteral("Чистый результат: ") + formats::fixed(net(), 2, true) + RUB,
        QStringLiteral("Фото и видео в заказах: ") + QString::number(files),
        QStringLiteral("Период: ") + period,
        QStringLiteral("Последнее обновление: ") + updated_at,
    };
    if (!employees.empty()) {
        lines << QString() << QStringLiteral("По сотрудникам:");
        for (const EmployeeTakings& e : employees)
            lines << e.full_name + QStringLiteral(": ") + QString::number(e.jobs) +
                         QStringLiteral(" заказов, выручка ") + formats::fixed(e.takings, 0, true) + RUB;
    }
    if (!stock.empty()) {
        lines << QString() << QStringLiteral("Склад по категориям:");
        for (const StockCategory& s : stock)
            lines << (s.category.isEmpty() ? QStringLiteral("Без категории") : s.category) + QStringLiteral(": ") +
                         QString::number(s.items) + QStringLiteral(" позиций, остаток ") +
                         formats::general6(s.quantity);
    }
    return lines.join(QLatin1Char('\n'));
}

QString DashboardFigures::waiting_text() const {
    return QStringLiteral("Готовы и ждут выдачи больше %1 дней: %2").arg(WAITING_DAYS).arg(waiting);
}

std::optional<QString> product_site_address(const QString& configured) {
    const QUrl url(configured.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}
