#pragma once
#include <QString>
#include <optional>
#include <vector>

class DB;
class Clock;

struct Customer {
    qint64 id = 0;
    QString full_name;
    QString phone;
    QString email;
    QString notes;
    QString phone2;

    bool operator==(const Customer&) const = default;
};

// One order of a customer, as the customer's card lists it.
struct CustomerOrder {
    qint64 id = 0;
    QString ticket_no;
    QString date;    // the first 10 characters of received_at
    QString device;  // type, brand and model, those that are not empty
    QString status;
    double final_cost = 0;
    double paid_amount = 0;
};

inline const QString CUSTOMER_ENTITY = QStringLiteral("customer");

// The customers typed in by hand, corrected, merged and deleted. Nothing about a customer is
// unique: two customers may share a name and a phone.
class Customers {
public:
    Customers(DB& db, const Clock& clock) : db_(db), clock_(clock) {}

    // Every customer, newest first.
    std::vector<Customer> list();
    std::optional<Customer> find(qint64 id);

    // The four texts are trimmed. Without a name or a phone nothing is stored and the result is
    // empty; otherwise the new customer's id.
    std::optional<qint64> add_customer(const QString& full_name, const QString& phone, const QString& email,
                                       const QString& notes);

    // Missing: name or phone empty after trimming. Gone: the customer was deleted meanwhile.
    // ChangedMeanwhile: the stored row is no longer `loaded`. Nothing is written then.
    enum class Edit { Saved, Unchanged, Missing, Gone, ChangedMeanwhile };
    // Writes the trimmed texts over the customer `loaded` stands for, with one audit row naming
    // each changed field, in one transaction. Every order of the customer shows the new texts.
    Edit update_customer(qint64 user_id, const Customer& loaded, const QString& full_name, const QString& phone,
                         const QString& email, const QString& notes);

    // The customer's orders, newest first.
    std::vector<CustomerOrder> orders_of(qint64 customer_id);
    qint64 order_count(qint64 customer_id);

    enum class Merge { Merged, Same, Gone };
    struct MergeResult {
        Merge outcome = Merge::Gone;
        qint64 moved = 0;  // orders that now belong to the kept customer
    };
    // Folds customer `fold` into `keep`, in one transaction: every order of `fold` moves to
    // `keep`; an empty second phone, e-mail or note of `keep` takes the one of `fold` (a second
    // phone left empty takes `fold`'s phone when it differs from `keep`'s); `fold` is deleted; an
    // audit row on `keep` records every field `fold` had.
    MergeResult merge(qint64 user_id, qint64 keep, qint64 fold);

    enum class Delete { Deleted, HasOrders, Gone };
    // Deletes a customer no order refers to, with an audit row, in one transaction.
    Delete delete_customer(qint64 user_id, qint64 id);

private:
    void audit(qint64 user_id, const QString& action, qint64 id, const QString& details);

    DB& db_;
    const Clock& clock_;
};
