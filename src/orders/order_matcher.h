#pragma once
// What the order list lists: the query of its search and filters, and the test of one order of
// the in-memory search copy against it.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <unordered_set>

class SearchMirror;

inline const QString EMPLOYEE_FILTER_ALL = QStringLiteral("Все сотрудники");
inline const QString EMPLOYEE_FILTER_UNASSIGNED = QStringLiteral("Без сотрудника");
inline const QString STATUS_FILTER_ALL = QStringLiteral("Все");
// The status filter's last entry: the ready orders the dashboard counts as waiting too long.
inline const QString STATUS_FILTER_WAITING = QStringLiteral("Готов и ждёт выдачи больше 14 дней");

// One entry of the employee filter: the label shown and what it narrows the list to.
struct EmployeeFilter {
    enum class Kind { All, Unassigned, User };
    QString label = EMPLOYEE_FILTER_ALL;
    Kind kind = Kind::All;
    qint64 user_id = 0;
};

struct OrderListQuery {
    QString search;                      // trimmed before use; blanks list everything
    QString status = STATUS_FILTER_ALL;  // "Все" or one status
    EmployeeFilter employee;
    // A day (YYYY-MM-DD): only orders "Готов" completed more than WAITING_DAYS days before it, as
    // the dashboard counts them.
    std::optional<QString> waiting_on;
    // The orders waiting too long on that day, read by OrderList::read_waiting (the copy in
    // memory does not know the completion days).
    std::shared_ptr<const std::unordered_set<qint64>> waiting_ids;
};

// Whether an order of the in-memory search copy is listed for a query: its customer exists, it
// passes both filters and, with a search text, the text occurs in its customer's name or phone
// or in its own folded texts. The customers are matched once, here.
class OrderMatcher {
public:
    OrderMatcher(const SearchMirror& mirror, const OrderListQuery& query);
    ~OrderMatcher();
    OrderMatcher(const OrderMatcher&) = delete;
    OrderMatcher& operator=(const OrderMatcher&) = delete;

    // The order at this position of SearchMirror::orders().
    bool matches(size_t position) const;

private:
    class CustomerHits;
    const SearchMirror& mirror_;
    OrderListQuery query_;
    QByteArray needle_;
    bool by_status_ = false;
    qint32 status_ = -1;  // the status filter's index in the copy
    std::unique_ptr<CustomerHits> customers_;
    std::unique_ptr<struct OrderTextFinder> find_;
};
