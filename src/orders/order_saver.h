#pragma once
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "common/prompter.h"
#include "orders/handover.h"
#include "orders/order_lines.h"
#include "store/row.h"
#include "store/tickets.h"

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
    // The stored order row as the editor loaded it (or as its last save left it); a save of a
    // stored order writes only while the stored row is still this one.
    Row loaded;
    // A new order opened by "Гарантийный ремонт": the order whose warranty it is done under.
    std::optional<qint64> warranty_of;
};

// Asks a question that may be answered "Да", "Нет" or called off.
using AskYesNoCancel = std::function<YesNoCancel(const QString& question)>;

struct SaveResult {
    enum class Kind {
        Saved,
        Refused,    // a warning; nothing of the save written
        Cancelled,  // the hand-over confirmation was declined, or the customer question called off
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
    double booked = 0;  // the debt booked by the hand-over of this save
    Row stored;         // the order row as this save left it

    bool ok() const { return kind == Kind::Saved; }
};

// Turns the editor's form into a stored order: the checks first, then the question about a phone
// that is another customer's, then the hand-over question for a stored order moving to "Выдан",
// then customer, catalogue, order row, the hand-over's cash row, lines, status history and change
// history in one transaction: all of it or nothing.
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
    static inline const QString LONG_TICKET = QStringLiteral("Номер заказа длиннее 64 символов.");
    static inline const QString PICK_STATUS = QStringLiteral("Выберите статус из списка.");
    static inline const QString STALE = QStringLiteral("Заказ изменён после открытия карточки. Откройте его заново.");
    static inline const QString BAD_RECEIVED_DATE =
        QStringLiteral("Проверьте поле «Дата приёма»: введите дату в виде ДД.ММ.ГГГГ или ГГГГ-ММ-ДД.");
    static inline const QString BAD_DUE_DATE =
        QStringLiteral("Проверьте поле «Плановая дата»: введите дату в виде ДД.ММ.ГГГГ или ГГГГ-ММ-ДД.");
    static constexpr int MAX_TICKET_LENGTH = ::MAX_TICKET_LENGTH;
    // The editor's multi-line fields hold at most this many characters.
    static constexpr int MAX_TEXT_LENGTH = 20000;
    static inline const QString TEXT_CUT =
        QStringLiteral("Вставленный текст обрезан: в поле помещается не больше 20 000 символов.");

    OrderSaver(DB& db, const Clock& clock, const UserRecord& user) : db_(db), clock_(clock), user_(user) {}

    // The hand-over question is asked with the debt of the form: the final cost and the paid
    // amount about to be stored. Declined: nothing is saved. When the phone finds a stored
    // customer of another name, `ask_customer` decides: "Да" binds the order to that customer
    // under the typed name, "Нет" adds a new customer with the phone, called off (or no
    // question to ask with) saves nothing.
    SaveResult save(const OrderForm& form, const AskHandover& ask_handover, const AskYesNoCancel& ask_customer = {});

    // The date of "Дата приёма" or "Плановая дата" as stored: the typed date in ISO form; for a
    // stored order a text left as it was loaded stays as stored, even one no date reader takes.
    // Nothing when the text is no date.
    static std::optional<QString> stored_date(const QString& typed, const QString& stored_shown, const QString& stored);

    // The status the editor's text stands for: the stored status when the text is unchanged, a
    // status of the list whatever its letter case and the blanks around it, else nothing.
    static std::optional<QString> status_for(const QString& typed, const QString& stored);
    // True when every column of `stored` has the same value in `loaded`.
    static bool same_row(const Row& loaded, const Row& stored);

private:
    struct Checked;
    // The steps of a save: the checks (a refusal, or nothing and `c` filled), the hand-over
    // question (false: declined), the write in one transaction.
    std::optional<SaveResult> check_form(const OrderForm& form, Checked& c) const;
    bool ask_about_handover(const OrderForm& form, const AskHandover& ask_handover, Checked& c) const;
    SaveResult write(const OrderForm& form, const Checked& c);
    // Inserts or updates the order row (with the catalogue values it names); nothing when a new
    // order's ticket is taken meanwhile.
    std::optional<qint64> write_order_row(const OrderForm& form, const Checked& c, qint64 customer_id,
                                          const QString& now);

    DB& db_;
    const Clock& clock_;
    UserRecord user_;
};
