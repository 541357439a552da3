#pragma once
#include <QString>

// The standard document texts: seeded into a new database and restored by the settings page.
inline const QString DEFAULT_RECEIPT_TEMPLATE = QStringLiteral(
    "Устройство принято для диагностики/ремонта.\n"
    "Заявленная неисправность: {issue}\n"
    "Предварительная стоимость: {estimated_cost} {currency}\n"
    "Окончательная стоимость и сроки могут быть уточнены после диагностики.");

inline const QString DEFAULT_ACT_TEMPLATE = QStringLiteral(
    "Работы по заказу № {ticket} выполнены.\n"
    "Итоговая стоимость: {total} {currency}\n"
    "Гарантия: {warranty_days} дней.\n"
    "Статус заказа: {status}");
