#pragma once
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "orders/order_lines.h"
#include "store/row.h"

class DB;
class Clock;

// The order editor's form and state, as texts and values, for one save.
struct OrderForm {
    std::optional<qint64> repair_id;  // none for a new order
    QString ticket_no, received_at;
    QString customer_name, customer_phone, customer_email;
    QString device_type, brand, model, serial_no, imei, accessories, appearance;
    QString issue, diagnostics, work_done, parts_used, internal_notes;
    QString status, priority;
    std::optional<qint64> master_id;  // from the technicians map; none for "— не назначен —"
    QString due_date;
    QString estimated_cost, gross, paid_amount, warranty_days, discount;
    double prepayment = 0;
    QString payment_method = QStringLiteral("Не выбран");
    std::optional<qint64> selected_customer_id;
    std::vector<EditorLine> lines;
};

struct SaveResult {
    enum class Kind {
        Saved,
        Refused,    // a warning; nothing of the save written
        Cancelled,  // the hand-over confirmation was declined
        Failed,     // an error box; nothing of the save written
    };
    Kind kind = Kind::Refused;
    QString message;
    qint64 repair_id = 0;
    bool created = false;
    bool status_changed = false;
    bool issued = false;  // the status became "Выдан" in this save
    qint64 customer_id = 0;
    QString payment_method;  // the editor's payment method after the save
    double paid_amount = 0;

    bool ok() const { return kind == Kind::Saved; }
};

// Turns the editor's form into a stored order: the checks first, then the hand-over payment for
// a stored order moving to "Выдан", then customer, catalogue, order row, lines, status history
// and change history in one transaction.
class OrderSaver {
public:
    static inline const QString NO_RIGHT = QStringLiteral("Недостаточно прав для сохранения ремонта.");
    static inline const QString BAD_AMOUNTS = QStringLiteral(
        "Проверьте суммы: скидка не больше стоимости, предоплата не больше общей оплаты; отрицательные значения "
        "запрещены.");
    static inline const QString NEED_MODEL_ISSUE = QStringLiteral("Заполните модель и причину обращения.");
    static inline const QString NEED_TICKET = QStringLiteral("Введите номер заказа.");
    static inline const QString SHORT_STOCK =
        QStringLiteral("Недостаточно запчастей на складе. Изменения не сохранены.");
    static inline const QString NEED_CUSTOMER = QStringLiteral("Введите ФИО и телефон клиента.");
    static inline const QString DUPLICATE_TICKET = QStringLiteral("Заказ с таким номером уже существует.");

    // Asks whether the order may be handed over (and books its debt); false stops the save.
    using ConfirmHandover = std::function<bool(qint64 repair_id)>;

    OrderSaver(DB& db, const Clock& clock, const UserRecord& user) : db_(db), clock_(clock), user_(user) {}

    SaveResult save(const OrderForm& form, const ConfirmHandover& confirm_handover);

private:
    DB& db_;
    const Clock& clock_;
    UserRecord user_;
};
