#pragma once
#include <QString>
#include <optional>
#include <vector>

class DB;
class Clock;

// One entry of the price list.
struct Service {
    qint64 id = 0;
    QString name;
    QString category;
    double price = 0;
    double cost = 0;
    qint64 warranty_days = 0;
    bool active = true;
};

// The form's values once read and checked.
struct ServiceFields {
    QString name;
    QString category;
    double price = 0;
    double cost = 0;
    qint64 warranty_days = 0;
};

// Reading the form gives either the values or the warning to show.
struct ServiceForm {
    std::optional<ServiceFields> fields;
    QString warning;
};

// The price list of services: reading, adding, editing, switching on and off, deleting.
// Order lines copy what they need from a service, so nothing here touches them.
class Services {
public:
    Services(DB& db, const Clock& clock) : db_(db), clock_(clock) {}

    // Name trimmed and required; price and cost by the amount rule (empty is 0); the warranty a
    // whole number of days (empty is 0). Negative values pass.
    static ServiceForm read_form(const QString& name, const QString& category, const QString& price,
                                 const QString& cost, const QString& warranty);

    // Active services first, then by category, then by name.
    std::vector<Service> list() const;
    std::optional<Service> find(qint64 id) const;

    qint64 add(const ServiceFields& fields);
    // Leaves the active flag as it is. False when the service no longer exists.
    bool update(qint64 id, const ServiceFields& fields);
    // Active becomes 0 when it was anything else, 1 when it was 0.
    bool toggle(qint64 id);
    bool remove(qint64 id);

private:
    DB& db_;
    const Clock& clock_;
};
