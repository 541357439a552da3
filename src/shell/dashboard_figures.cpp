#include "shell/dashboard_figures.h"

#include <QUrl>

#include "common/clock.h"
#include "common/formats.h"
#include "store/db.h"

namespace {

// The orders of the period in one pass. date() reads the intake date as SQLite does, so a text
// it cannot read passes no period filter and is never today's. Every order received today
// lies inside every period, so "today" is counted in the same pass.
constexpr const char* ORDERS_SELECT =
    "SELECT COUNT(*) AS total, "
    "COALESCE(SUM(CASE WHEN status = 'Выдан' THEN final_cost END), 0) AS revenue, "
    "COALESCE(AVG(CASE WHEN status = 'Выдан' THEN final_cost END), 0) AS average, "
    "COALESCE(SUM(status NOT IN ('Выдан', 'Отказ / без ремонта')), 0) AS open, "
    "COALESCE(SUM(status = 'Готов'), 0) AS ready, "
    "COALESCE(SUM(date(received_at) = ?1), 0) AS today "
    "FROM repairs";
constexpr const char* ORDERS_IN_PERIOD = " WHERE date(received_at) >= date(?1, ?2)";

constexpr const char* EXPENSES_SELECT = "SELECT COALESCE(SUM(amount), 0) FROM cash WHERE kind = 'Расход'";
constexpr const char* EXPENSES_IN_PERIOD = " AND date(entry_date) >= date(?1, ?2)";

constexpr const char* FILES_SELECT = "SELECT COUNT(*) FROM repair_media";

// Orders are grouped once, then joined to the people: users without orders still appear.
constexpr const char* EMPLOYEES_SELECT =
    "SELECT u.full_name AS full_name, COALESCE(r.jobs, 0) AS jobs, COALESCE(r.takings, 0) AS takings "
    "FROM users u LEFT JOIN ("
    "SELECT assigned_master_id AS master_id, COUNT(*) AS jobs, "
    "SUM(CASE WHEN status = 'Выдан' THEN final_cost ELSE 0 END) AS takings "
    "FROM repairs WHERE assigned_master_id IS NOT NULL GROUP BY assigned_master_id"
    ") r ON r.master_id = u.id "
    "WHERE u.role IN ('master', 'manager') "
    "ORDER BY takings DESC, u.id";

constexpr const char* STOCK_SELECT =
    "SELECT category, COUNT(*) AS items, COALESCE(SUM(qty), 0) AS quantity "
    "FROM inventory GROUP BY category ORDER BY category";

const QString RUB = QStringLiteral(" ₽");

}  // namespace

std::optional<int> DashboardFigures::period_offset(const QString& period) {
    if (period == u"Сегодня") return 0;
    if (period == u"Неделя") return -7;
    if (period == u"Месяц") return -30;
    if (period == u"Год") return -365;
    return std::nullopt;
}

DashboardFigures DashboardFigures::compute(DB& db, const Clock& clock, const QString& period) {
    DashboardFigures f;
    f.period = period;
    const QString today = date_str(clock);
    const std::optional<int> offset = period_offset(period);
    // The day shift as a date() modifier, e.g. "-30 days".
    const Params range = offset ? Params{today, QString::number(*offset) + QStringLiteral(" days")} : Params{today};

    const Row orders =
        *db.one(offset ? std::string(ORDERS_SELECT) + ORDERS_IN_PERIOD : std::string(ORDERS_SELECT), range);
    f.total = orders.integer(u"total");
    f.revenue = orders.real(u"revenue");
    f.average = orders.real(u"average");
    f.open = orders.integer(u"open");
    f.ready = orders.integer(u"ready");
    f.today = orders.integer(u"today");

    f.files = db.scalar(FILES_SELECT).toLongLong();
    f.expenses = offset ? db.scalar(std::string(EXPENSES_SELECT) + EXPENSES_IN_PERIOD, range).toDouble()
                        : db.scalar(EXPENSES_SELECT).toDouble();

    for (const Row& r : db.all(EMPLOYEES_SELECT))
        f.employees.push_back({r.text(u"full_name"), r.integer(u"jobs"), r.real(u"takings")});
    for (const Row& r : db.all(STOCK_SELECT))
        f.stock.push_back({r.text(u"category"), r.integer(u"items"), r.real(u"quantity")});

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

std::optional<QString> product_site_address(const QString& configured) {
    const QUrl url(configured.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}
