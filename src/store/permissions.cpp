/*
 * Answers whether a user holds a right and supplies the texts for showing rights. has_permission
 * settles the admin role first, then a user's own stored rights, and last the defaults that
 * role_permissions gives for the role. Those defaults and the labels both rest on one catalogue,
 * so a key missing there has no label and reaches no manager.
 */
#include "store/permissions.h"

#include "store/db.h"

const std::vector<PermissionInfo>& permission_catalog() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::vector<PermissionInfo> catalog = {
        {QStringLiteral("repairs.view"), QStringLiteral("Просмотр ремонтов")},
        {QStringLiteral("repairs.create"), QStringLiteral("Создание ремонтов")},
        {QStringLiteral("repairs.edit"), QStringLiteral("Редактирование ремонтов")},
        {QStringLiteral("repairs.status"), QStringLiteral("Быстрая смена статуса")},
        {QStringLiteral("repair.services"), QStringLiteral("Добавление услуг в заказ")},
        {QStringLiteral("repair.parts"), QStringLiteral("Добавление запчастей в заказ")},
        {QStringLiteral("documents.print"), QStringLiteral("Печать квитанций и актов")},
        {QStringLiteral("customers.view"), QStringLiteral("Просмотр клиентов")},
        {QStringLiteral("customers.edit"), QStringLiteral("Изменение клиентов")},
        {QStringLiteral("catalogs.view"), QStringLiteral("Справочники устройств")},
        {QStringLiteral("services.view"), QStringLiteral("Просмотр услуг")},
        {QStringLiteral("services.edit"), QStringLiteral("Изменение услуг")},
        {QStringLiteral("inventory.view"), QStringLiteral("Просмотр склада")},
        {QStringLiteral("inventory.edit"), QStringLiteral("Изменение склада")},
        {QStringLiteral("inventory.buy_price"), QStringLiteral("Просмотр закупочной цены")},
        {QStringLiteral("cash.view"), QStringLiteral("Просмотр кассы")},
        {QStringLiteral("cash.edit"), QStringLiteral("Изменение кассы")},
        {QStringLiteral("employees.view"), QStringLiteral("Просмотр сотрудников")},
        {QStringLiteral("employees.edit"), QStringLiteral("Изменение сотрудников и прав")},
    };
    return catalog;
}

QString permission_label(const QString& key) {
    for (const PermissionInfo& p : permission_catalog())
        if (p.key == key) return p.label;
    return key;
}

std::set<QString> role_permissions(const QString& role) {
    // A manager's rights come by subtraction: 19 keys less the 3 erased leave 16. A key added to
    // the catalogue therefore reaches managers at once unless it is erased here too.
    if (role == QLatin1String("manager")) {
        std::set<QString> keys;
        for (const auto& p : permission_catalog()) keys.insert(p.key);
        keys.erase(QStringLiteral("inventory.buy_price"));
        keys.erase(QStringLiteral("employees.view"));
        keys.erase(QStringLiteral("employees.edit"));
        return keys;
    }
    // A master's rights are listed one by one, so a new catalogue key stays closed to masters
    // until it is added here.
    if (role == QLatin1String("master"))
        return {QStringLiteral("repairs.view"),    QStringLiteral("repairs.edit"), QStringLiteral("repairs.status"),
                QStringLiteral("repair.services"), QStringLiteral("repair.parts"), QStringLiteral("services.view"),
                QStringLiteral("inventory.view")};
    return {};
}

bool has_permission(DB& db, const UserRecord& user, const QString& permission) {
    const QString role = user.text(u"role");
    // Decided before any query, so stored settings cannot narrow an admin.
    if (role == QLatin1String("admin")) return true;
    const QVariant uid = user[u"id"];
    const auto mode = db.one("SELECT mode FROM user_permission_settings WHERE user_id = ?", {uid});
    // Custom mode replaces the role's defaults and does not add to them: a right without a stored
    // row is refused, even if the role would grant it.
    if (mode && mode->text(u"mode") == QLatin1String("custom")) {
        const auto row =
            db.one("SELECT allowed FROM user_permissions WHERE user_id = ? AND permission = ?", {uid, permission});
        return row && row->integer(u"allowed") != 0;
    }
    // Reached with no settings row or with a mode other than "custom". An unknown role has an
    // empty set, so the answer is false.
    return role_permissions(role).count(permission) > 0;
}
