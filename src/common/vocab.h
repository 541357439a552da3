/*
 * Holds the fixed Russian words for an order's status, payment, priority and payment method. The
 * list order is the display order, so moving an entry moves it on screen. The single constants
 * repeat entries of the lists by spelling, not by reference.
 */
#pragma once
#include <QString>
#include <QStringList>

// The fixed vocabularies of orders, in display order.
inline const QStringList STATUS_VALUES = {
    QStringLiteral("Новый"),     QStringLiteral("Диагностика"),        QStringLiteral("Согласование"),
    QStringLiteral("В ремонте"), QStringLiteral("Ожидание запчасти"),  QStringLiteral("Готов"),
    QStringLiteral("Выдан"),     QStringLiteral("Отказ / без ремонта")};
inline const QStringList PAYMENT_VALUES = {QStringLiteral("Не оплачено"), QStringLiteral("Частично"),
                                           QStringLiteral("Оплачено")};
inline const QStringList PRIORITY_VALUES = {QStringLiteral("Низкий"), QStringLiteral("Обычный"),
                                            QStringLiteral("Срочный")};
inline const QStringList PAYMENT_METHODS = {
    QStringLiteral("Не выбран"), QStringLiteral("Наличные"),           QStringLiteral("Карта"),
    QStringLiteral("СБП"),       QStringLiteral("Банковский перевод"), QStringLiteral("Смешанная оплата")};

// These must stay letter for letter equal to their list entries: after a change on one side only,
// comparing a listed value with its constant fails without any error.
inline const QString STATUS_ISSUED = QStringLiteral("Выдан");
inline const QString STATUS_READY = QStringLiteral("Готов");
inline const QString STATUS_REFUSED = QStringLiteral("Отказ / без ремонта");
inline const QString PAYMENT_METHOD_NONE = QStringLiteral("Не выбран");
