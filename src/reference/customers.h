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
};

// The customers typed in by hand. Nothing about a customer is unique: two customers may share
// a name and a phone.
class Customers {
public:
    Customers(DB& db, const Clock& clock) : db_(db), clock_(clock) {}

    // Every customer, newest first.
    std::vector<Customer> list();

    // The four texts are trimmed. Without a name or a phone nothing is stored and the result is
    // empty; otherwise the new customer's id.
    std::optional<qint64> add_customer(const QString& full_name, const QString& phone, const QString& email,
                                       const QString& notes);

private:
    DB& db_;
    const Clock& clock_;
};
