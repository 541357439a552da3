#pragma once
#include <QString>
#include <optional>

class DB;

// The text of a document's QR code as a scanner types it into a field:
// "Zentaro CRM | Order {ticket} | ID {id}", blanks around it allowed.
class OrderScan {
public:
    struct Code {
        QString ticket;
        qint64 repair_id = 0;
    };
    struct Result {
        bool is_code = false;             // the text has the form of the code
        std::optional<qint64> repair_id;  // the order, when it exists and has that ticket
    };

    static std::optional<Code> parse(const QString& text);
    static Result find(DB& db, const QString& text);
};
