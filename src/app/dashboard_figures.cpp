#include "app/dashboard_figures.h"

#include <QDate>
#include <QUrl>
#include <map>

#include "common/clock.h"
#include "common/formats.h"
#include "common/vocab.h"
#include "store/db.h"
#include "store/sql_day.h"

namespace {

// The orders of the period counted and summed per intake day and status, from their running
// totals (store/running_totals.h), in day order: a period is one range of them. The cards, the
// chart's revenue per day or month, the orders per status and today's count all come from these
// groups. An intake text that date() cannot read has the day '', which passes no period filter
// and is never today.
constexpr const char* ORDER_GROUPS = "SELECT day, status, orders AS n, amount FROM order_day_totals";
constexpr const char* ORDER_GROUPS_IN_PERIOD =
    "SELECT day, status, orders AS n, amount FROM order_day_totals WHERE day >= date(?1, ?2)";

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

// Every technician and manager, with or without orders, blocked ones included, with the running
// totals of the orders assigned to them (store/running_totals.h). Takings equal to the kopeck
// keep the users' order whatever rounding rest their sums carry.
constexpr const char* EMPLOYEES_SELECT =
    "SELECT u.full_name AS full_name, COALESCE(t.jobs, 0) AS jobs, COALESCE(t.takings, 0) AS takings "
    "FROM users u LEFT JOIN assignment_totals t ON t.user_id = u.id "
    "WHERE u.role IN ('master', 'manager') "
    "ORDER BY round(COALESCE(t.takings, 0), 2) DESC, u.id";

constexpr const char* STOCK_SELECT =
    "SELECT category, COUNT(*) AS items, COALESCE(SUM(qty), 0) AS quantity "
    "FROM inventory GROUP BY category ORDER BY category";

// Ready orders not collected: the completion day more than 14 days before today (the 15th day
// back is the first that counts), as a range of the index by completion day: its size, and its
// first five rows, oldest first.
#define WAITING_FROM "FROM repairs WHERE status = 'Готов' AND " SQL_DAY_OF("completed_at") " < date(?1, ?2)"
constexpr const char* WAITING_COUNT = "SELECT COUNT(*) " WAITING_FROM;
constexpr const char* WAITING_SELECT = "SELECT id, ticket_no, completed_at " WAITING_FROM
                                       " ORDER BY " SQL_DAY_OF("completed_at") ", completed_at, id LIMIT ?3";
#undef WAITING_FROM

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
    const QString waiting_shift = OrderList::waiting_shift();
    const Query waiting_count{WAITING_COUNT, {today, waiting_shift}};
    const Query waiting_orders{WAITING_SELECT, {today, waiting_shift, WAITING_LISTED}};
    const int day = 10, month = 7;
    if (!offset)
        return {
            {ORDER_GROUPS, {}},    {FILES_SELECT, {}},
            {EXPENSES_SELECT, {}}, {EMPLOYEES_SELECT, {}},
            {STOCK_SELECT, {}},    waiting_count,
            waiting_orders,        {std::string(EXPENSE_BUCKETS) + BY_BUCKET, {month}},
        };
    // The day shift as a date() modifier, e.g. "-30 days".
    const QString shift = QString::number(*offset) + QStringLiteral(" days");
    const QVariantList range{today, shift};
    return {
        {ORDER_GROUPS_IN_PERIOD, range},
        {FILES_SELECT, {}},
        {std::string(EXPENSES_SELECT) + EXPENSES_IN_PERIOD, range},
        {EMPLOYEES_SELECT, {}},
        {STOCK_SELECT, {}},
        waiting_count,
        waiting_orders,
        {std::string(EXPENSE_BUCKETS) + EXPENSE_IN_PERIOD + BY_BUCKET, {*offset > -365 ? day : month, today, shift}}};
}

DashboardFigures DashboardFigures::compute(DB& db, const Clock& clock, const QString& period) {
    const std::vector<Query> q = queries(clock, period);
    const std::optional<int> offset = period_offset(period);
    DashboardFigures f;
    f.period = period;
    f.monthly = !offset || *offset <= -365;
    const QString today_key = date_str(clock);
    std::map<QString, MoneyBucket> money;  // code point order is date order; the empty key first

    std::map<QString, qint64> by_status;
    qint64 issued = 0;
    for (const Row& r : db.all(q[0].sql, q[0].params)) {
        const QString status = r.text(u"status");
        const QString day = r.text(u"day");  // empty for a text date() cannot read
        const qint64 n = r.integer(u"n");
        by_status[status] += n;
        f.total += n;
        if (!day.isEmpty() && day == today_key) f.today += n;
        if (status == u"Выдан") {
            const double amount = r.real(u"amount");
            issued += n;
            f.revenue += amount;
            money[f.monthly ? day.left(7) : day].revenue += amount;
        } else if (status != u"Отказ / без ремонта") {
            f.open += n;
            if (status == u"Готов") f.ready += n;
        }
    }
    f.average = issued > 0 ? f.revenue / double(issued) : 0;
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
    f.waiting = db.scalar(q[5].sql, q[5].params).toLongLong();
    for (const Row& r : db.all(q[6].sql, q[6].params))
        f.waiting_oldest.push_back({r.integer(u"id"), r.text(u"ticket_no"), r.text(u"completed_at").left(10)});
    for (const Row& r : db.all(q[7].sql, q[7].params)) money[r.text(u"bucket")].expenses = r.real(u"amount");

    // The chart's days or months: those with figures, and every one of the period up to today.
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
