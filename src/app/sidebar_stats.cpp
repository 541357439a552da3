#include "app/sidebar_stats.h"

#include "common/app_context.h"
#include "common/formats.h"
#include "money/masters_pay.h"
#include "store/db.h"

QString sidebar_stats_text(const AppContext& ctx) {
    DB& db = ctx.db;
    const qint64 uid = ctx.user_id();
    const QString role = ctx.role();
    qint64 open = 0;
    if (role == QLatin1String("admin"))
        // status NOT IN ('Выдан', 'Отказ / без ремонта') as three ranges of the status index
        // ('Выдан' < 'Отказ…' in code point order): only the open orders are counted through,
        // not the years of handed-over ones.
        open = db.scalar(
                     "SELECT (SELECT COUNT(*) FROM repairs WHERE status < 'Выдан') + "
                     "(SELECT COUNT(*) FROM repairs WHERE status > 'Выдан' AND status < 'Отказ / без ремонта') + "
                     "(SELECT COUNT(*) FROM repairs WHERE status > 'Отказ / без ремонта')")
                   .toLongLong();
    else if (role == QLatin1String("master"))
        open = db.scalar(
                     "SELECT COUNT(*) FROM repairs WHERE status NOT IN ('Выдан', 'Отказ / без ремонта') "
                     "AND assigned_master_id = ?",
                     {uid})
                   .toLongLong();
    else
        open = db.scalar(
                     "SELECT COUNT(*) FROM repairs WHERE status NOT IN ('Выдан', 'Отказ / без ремонта') "
                     "AND manager_id = ?",
                     {uid})
                   .toLongLong();
    const double balance = MastersPay::balance(db, uid);
    const auto currency = db.one("SELECT value FROM settings WHERE key = 'service_currency'");
    const QString cur = currency ? currency->text(u"value") : QStringLiteral("₽");
    return QStringLiteral("Открытых заказов: %1\nЗарплата на балансе: %2 %3")
        .arg(open)
        .arg(formats::money2(balance), cur);
}
