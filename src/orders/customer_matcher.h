#pragma once
#include <QString>
#include <optional>
#include <vector>

class DB;
class Clock;

// A stored customer as the editor's customer fields offer it.
struct CustomerChoice {
    qint64 id = 0;
    QString full_name;
    QString phone;
    QString email;

    // "Иванов — +7 900" for the name field, "+7 900 — Иванов" for the phone field.
    QString name_label() const { return full_name + QStringLiteral(" — ") + phone; }
    QString phone_label() const { return phone + QStringLiteral(" — ") + full_name; }
};

// Suggestions for the customer fields and the binding of an order to a stored customer.
class CustomerMatcher {
public:
    enum class Source { Name, Phone };
    static constexpr int MAX_SUGGESTIONS = 12;
    static constexpr int MIN_TEXT = 2;

    // At most twelve customers whose name (or phone) contains the trimmed text, by the search
    // rule (case folded in every alphabet, "%" and "_" ordinary), ordered by that column; none
    // for a text shorter than two characters.
    static std::vector<CustomerChoice> suggest(DB& db, Source source, const QString& text);

    // The stored customer a save would bind the form to by its phone: the one with the same
    // phone (blanks around it ignored, lowest id), when no selected customer still exists.
    static std::optional<CustomerChoice> phone_owner(DB& db, std::optional<qint64> selected, const QString& phone);
    // What the editor asks before a customer found by phone takes another name.
    static QString same_phone_question(const QString& phone, const QString& stored_name, const QString& typed_name);

    // Binds the form's customer to a stored one and yields its id. Name and phone must not be
    // empty (the caller checks first). The selected customer, when it still exists, takes the
    // three values; else, unless `new_for_phone`, the customer with the same phone (lowest id)
    // takes the name, and the e-mail when one is typed (the form never showed the stored one);
    // else a new customer is added.
    static qint64 get_or_create(DB& db, const Clock& clock, std::optional<qint64> selected, const QString& name,
                                const QString& phone, const QString& email, bool new_for_phone = false);
};
