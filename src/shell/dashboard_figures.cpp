#include "shell/dashboard_figures.h"

#include <QDate>
#include <QUrl>
#include <map>

#include "common/clock.h"
#include "common/formats.h"
#include "common/vocab.h"
#include "store/db.h"

namespace {

// The orders of the period in one pass, counted and summed per status (the index by status
// holds them in that order, so nothing is sorted), then the few groups added up. date() reads
// the intake date as SQLite does, so a text it cannot read passes no period filter and is
// never today's. Every order received today lies inside every period, so "today" is counted
// in the same pass. The average is the sum over the count, as AVG() computes it.
constexpr const char* ORDERS_BY_STATUS =
    "WITH s AS (SELECT status, COUNT(*) AS n, SUM(final_cost) AS amount, SUM(date(received_at) = ?1) AS today "
    "FROM repairs";
constexpr const char* ORDERS_IN_PERIOD = " WHERE date(received_at) >= date(?1, ?2)";
// The per-status rows (part 0) for the chart, then one row of totals (part 1).
constexpr const char* ORDERS_TOTALS =
    " GROUP BY status) "
    "SELECT 0 AS part, status, n AS total, 0 AS revenue, 0 AS average, 0 AS open, 0 AS ready, 0 AS today FROM s "
    "UNION ALL "
    "SELECT 1, NULL, COALESCE(SUM(n), 0), "
    "COALESCE(SUM(CASE WHEN status = 'Выдан' THEN amount END), 0), "
    "COALESCE(SUM(CASE WHEN status = 'Выдан' THEN amount END) / SUM(CASE WHEN status = 'Выдан' THEN n END), 0), "
    "COALESCE(SUM(CASE WHEN status NOT IN ('Выдан', 'Отказ / без ремонта') THEN n END), 0), "
    "COALESCE(SUM(CASE WHEN status = 'Готов' THEN n END), 0), "
    "COALESCE(SUM(today), 0) "
    "FROM s";

// Revenue and expenses per day (?1 = 10) or month (?1 = 7) of the same dates that the figures
// read; a date that date() cannot read makes a NULL bucket.
constexpr const char* REVENUE_BUCKETS =
    "SELECT substr(date(received_at), 1, ?1) AS bucket, SUM(final_cost) AS amount FROM repairs "
    "WHERE status = 'Выдан'";
constexpr const char* REVENUE_IN_PERIOD = " AND date(received_at) >= date(?2, ?3)";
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
    const int bucket_length = offset && *offset > -365 ? 10 : 7;
    if (!offset)
        return {{std::string(ORDERS_BY_STATUS) + ORDERS_TOTALS, {today}},
                {FILES_SELECT, {}},
                {EXPENSES_SELECT, {}},
                {EMPLOYEES_SELECT, {}},
                {STOCK_SELECT, {}},
                waiting_orders,
                {std::string(REVENUE_BUCKETS) + BY_BUCKET, {bucket_length}},
                {std::string(EXPENSE_BUCKETS) + BY_BUCKET, {bucket_length}}};
    // The day shift as a date() modifier, e.g. "-30 days".
    const QString shift = QString::number(*offset) + QStringLiteral(" days");
    const QVariantList range{today, shift};
    const QVariantList bucket_range{bucket_length, today, shift};
    return {{std::string(ORDERS_BY_STATUS) + ORDERS_IN_PERIOD + ORDERS_TOTALS, range},
            {FILES_SELECT, {}},
            {std::string(EXPENSES_SELECT) + EXPENSES_IN_PERIOD, range},
            {EMPLOYEES_SELECT, {}},
            {STOCK_SELECT, {}},
            waiting_orders,
            {std::string(REVENUE_BUCKETS) + REVENUE_IN_PERIOD + BY_BUCKET, bucket_range},
            {std::string(EXPENSE_BUCKETS) + EXPENSE_IN_PERIOD + BY_BUCKET, bucket_range}};
}

DashboardFigures DashboardFigures::compute(DB& db, const Clock& clock, const QString& period) {
    const std::vector<Query> q = queries(clock, period);
    DashboardFigures f;
    f.period = period;

    std::map<QString, qint64> by_status;
    for (const Row& r : db.all(q[0].sql, q[0].params)) {
        if (r.integer(u"part") == 0) {
            by_status[r.text(u"status")] += r.integer(u"total");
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
    std::map<QString, MoneyBucket> money;  // code point order is date order; the empty key first
    for (const Row& r : db.all(q[6].sql, q[6].params)) money[r.text(u"bucket")].revenue = r.real(u"amount");
    for (const Row& r : db.all(q[7].sql, q[7].params)) money[r.text(u"bucket")].expenses = r.real(u"amount");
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
