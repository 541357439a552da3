/*
 * Holds the Russian texts of the receipt, the completion act, the warranty card and the hand-over
 * act as brace templates. The names in braces must be ones that
 * DocumentTemplates::render_document_template() puts in its value map; an unknown name is printed
 * with its braces. That method also turns each \n into a line break, while neighbouring literals
 * without \n run together into one paragraph.
 */
#pragma once
#include <QString>

// The standard document texts: seeded into a new database and restored by the settings page.
inline const QString DEFAULT_RECEIPT_TEMPLATE = QStringLiteral(
    "Устройство принято для диагностики/ремонта.\n"
    "Заявленная неисправность: {issue}\n"
    "Предварительная стоимость: {estimated_cost} {currency}\n"
    "Окончательная стоимость и сроки могут быть уточнены после диагностики.");

// {total} arrives as text already formatted as money, so a number format such as "{total:.2f}"
// would not suit it, and the document would then show the raw template.
inline const QString DEFAULT_ACT_TEMPLATE = QStringLiteral(
    "Работы по заказу № {ticket} выполнены.\n"
    "Итоговая стоимость: {total} {currency}\n"
    "Гарантия: {warranty_days} дней.\n"
    "Статус заказа: {status}");

// The warranty card's text; fixed, not a setting.
inline const QString WARRANTY_TEMPLATE = QStringLiteral(
    "ГАРАНТИЙНЫЕ УСЛОВИЯ\n"
    "Срок гарантии на выполненные работы и установленные детали: {warranty_days} дней. Заказ № {ticket}.\n"
    "Гарантия распространяется на недостатки выполненных работ и установленных сервисом деталей.\n"
    "При повторном проявлении неисправности обратитесь в сервис для проверки. Сохраните гарантийный талон и "
    "документы о ремонте.\n"
    "Гарантия не распространяется на повреждения от ударов, влаги, перегрева, неправильного питания и нарушения "
    "правил эксплуатации, если именно они стали причиной неисправности.\n"
    "Самостоятельное вмешательство и ремонт третьими лицами оцениваются при диагностике; отказ возможен только при "
    "установлении связи с возникшим дефектом.\n"
    "Перед передачей устройства рекомендуется сохранить важные данные. Условия не ограничивают права клиента, "
    "установленные законодательством.");

// The hand-over act's text; fixed, not a setting.
inline const QString HANDOVER_TEMPLATE =
    QStringLiteral("Устройство передано клиенту по заказу № {ticket}. Клиент подтверждает получение.");
