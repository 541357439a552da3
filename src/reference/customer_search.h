#pragma once
#include <QByteArray>
#include <QString>
#include <limits>
#include <vector>

#include "reference/customers.h"

class DB;

// The customers of one search text, newest first, read a page at a time, so that two hundred
// thousand customers are never read in full to open the page or for one key press.
//
// The search text is trimmed and compared like the order list's: case-folded substring, "%"
// and "_" ordinary characters, over name, phone, second phone and e-mail. With a text the
// folded copy of the search tables is scanned from the newest customer down until a page is
// full; without one the customers are read by id.
class CustomerCursor {
public:
    static constexpr int PAGE = 200;
    static constexpr int SEARCH_MAX_LENGTH = 200;

    CustomerCursor(DB& db, const QString& search);

    // Appends up to `limit` further customers to `out`; returns how many.
    int fetch(std::vector<Customer>& out, int limit = PAGE);
    bool at_end() const { return at_end_; }

private:
    void read_by_ids(const std::vector<qint64>& ids, std::vector<Customer>& out);

    DB& db_;
    QByteArray needle_;  // folded; empty without a search text
    qint64 before_ = std::numeric_limits<qint64>::max();
    bool at_end_ = false;
};
