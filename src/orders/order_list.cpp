/*
 * Lists repair orders from the newest down and changes the status of one. read_listing resolves
 * the employee filter, builds an OrderListQuery and opens an OrderCursor, whose fetch adds one
 * page at a time to OrderRows. Without a search text a page comes from one SQL query; with one,
 * the in-memory mirror finds the ids and the database supplies the rows. Either way the cursor
 * remembers the id to continue below. change_status stands apart: it asks about the debt first,
 * then checks the order again and writes in one transaction.
 */
#include "orders/order_list.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "common/clock.h"
#include "common/formats.h"
#include "common/vocab.h"
#include "orders/change_history.h"
#include "orders/payment_rules.h"
#include "store/db.h"
#include "store/search_index.h"
#include "store/sql_day.h"
#include "store/stepper.h"

// Texts lie end to end in bytes_, and ends_ holds where each one stops. For "A1", an empty text
// and "Bob" the ends are 2, 2 and 5, so the third field is bytes 2 up to 5. The view is void once
// rows are added or cleared.
std::string_view OrderRows::raw(int row, Field f) const {
    const size_t i = size_t(row) * FIELD_COUNT + size_t(f);
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
}

QString OrderRows::text(int row, Field f) const {
    const std::string_view s = raw(row, f);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

int OrderRows::index_of(qint64 id) const {
    for (size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id) return int(i);
    return -1;
}

void OrderRows::clear() {
    ids_.clear();
    costs_.clear();
    masters_.clear();
    bytes_.clear();
    ends_.clear();
}

void OrderRows::append(qint64 id, double final_cost, std::optional<qint64> master_id,
                       const std::array<std::string_view, FIELD_COUNT>& texts) {
    ids_.push_back(id);
    costs_.push_back(final_cost);
    masters_.push_back(master_id);
    for (const std::string_view t : texts) {
        bytes_.append(t);
        ends_.push_back(quint32(bytes_.size()));
    }
}

// The other object's offsets count from its own start, so each is moved by the bytes already here:
// with base 5, ends 2 and 3 become 7 and 8.
void OrderRows::append_rows(const OrderRows& other) {
    const quint32 base = quint32(bytes_.size());
    ids_.insert(ids_.end(), other.ids_.begin(), other.ids_.end());
    costs_.insert(costs_.end(), other.costs_.begin(), other.costs_.end());
    masters_.insert(masters_.end(), other.masters_.begin(), other.masters_.end());
    bytes_.append(other.bytes_);
    for (const quint32 e : other.ends_) ends_.push_back(base + e);
}

std::vector<EmployeeFilter> OrderList::employee_filter_map(DB& db) {
    std::vector<EmployeeFilter> map;
    map.push_back({EMPLOYEE_FILTER_ALL, EmployeeFilter::Kind::All, 0});
    map.push_back({EMPLOYEE_FILTER_UNASSIGNED, EmployeeFilter::Kind::Unassigned, 0});
    // A user who is no longer a master stays in the filter while an order is still assigned to
    // them.
    const auto users = db.all(
        "SELECT id, full_name FROM users "
        "WHERE role = 'master' OR EXISTS (SELECT 1 FROM repairs WHERE assigned_master_id = users.id) "
        "ORDER BY full_name, id");
    for (const Row& u : users) {
        const qint64 id = u.integer(u"id");
        // The id keeps two people with the same name apart, as read_listing finds the entry by its
        // label.
        map.push_back({u.text(u"full_name") + QStringLiteral(" (ID ") + QString::number(id) + QLatin1Char(')'),
                       EmployeeFilter::Kind::User, id});
    }
    return map;
}

// Builds the whole filter as one statement without paging. Placeholders are positional, so each
// condition appends its values to params in its turn.
std::string OrderList::reference_sql(const OrderListQuery& query, QVariantList& params) {
    std::string sql =
        "SELECT r.id, r.final_cost, r.ticket_no, r.received_at, c.full_name, c.phone, r.device_type, r.brand, "
        "r.model, r.issue, r.status, u.full_name "
        "FROM repairs r "
        "JOIN customers c ON c.id = r.customer_id "
        "LEFT JOIN users u ON u.id = r.assigned_master_id";
    std::vector<const char*> where;
    const QString search = query.search.trimmed();
    if (!search.isEmpty()) {
        where.push_back(
            "(instr(zt_fold(r.ticket_no), ?) > 0 OR instr(zt_fold(c.full_name), ?) > 0 OR "
            "instr(zt_fold(c.phone), ?) > 0 OR instr(zt_fold(r.model), ?) > 0 OR instr(zt_fold(r.issue), ?) > 0)");
        const QString folded = search.toCaseFolded();
        // One value for each of the five searched columns. instr compares plain text, so % and _
        // in the search have no special meaning.
        for (int i = 0; i < 5; ++i) params.append(folded);
    }
    if (query.status != STATUS_FILTER_ALL) {
        where.push_back("r.status = ?");
        params.append(query.status);
    }
    switch (query.employee.kind) {
        case EmployeeFilter::Kind::All:
            break;
        case EmployeeFilter::Kind::Unassigned:
            where.push_back("r.assigned_master_id IS NULL");
            break;
        case EmployeeFilter::Kind::User:
            where.push_back("r.assigned_master_id = ?");
            params.append(query.employee.user_id);
            break;
    }
    // The shift is an SQLite date modifier applied to the given day. The comparison is strict: an
    // order completed on the resulting day itself is not listed.
    if (query.waiting_on) {
        where.push_back("r.status = ? AND " SQL_DAY_OF("r.completed_at") " < date(?, ?)");
        params << STATUS_READY << *query.waiting_on << OrderList::waiting_shift();
    }
    for (size_t i = 0; i < where.size(); ++i) {
        sql += i == 0 ? " WHERE " : " AND ";
        sql += where[i];
    }
    sql += " ORDER BY r.id DESC";
    return sql;
}

OrderListQuery OrderList::query_for(const QString& search, const QString& status, const EmployeeFilter& employee,
                                    const QString& today) {
    OrderListQuery query{search, status, employee};
    // The waiting filter is not a stored status. It becomes a day to count from, and the status
    // test is dropped because the waiting condition demands STATUS_READY itself.
    if (status == STATUS_FILTER_WAITING) {
        query.status = STATUS_FILTER_ALL;
        query.waiting_on = today;
    }
    return query;
}

namespace {

// The columns of a listed row, in OrderRows' field order after id, cost and technician id.
#define ROW_COLUMNS                                                                                       \
    "SELECT r.id, r.final_cost, r.assigned_master_id, r.ticket_no, r.received_at, c.full_name, c.phone, " \
    "r.device_type, r.brand, r.model, r.issue, r.status, u.full_name "                                    \
    "FROM repairs r JOIN customers c ON c.id = r.customer_id LEFT JOIN users u ON u.id = r.assigned_master_id "

// The orders waiting too long, as one range of the index of ready orders by completion day.
constexpr const char* WAITING_IDS =
    "SELECT id FROM repairs WHERE status = ? AND " SQL_DAY_OF("completed_at") " < date(?, ?)";

}  // namespace

// Keeps the ids in the query, so a second call returns at once and later pages use the same set.
void OrderList::read_waiting(DB& db, OrderListQuery& query) {
    if (!query.waiting_on || query.waiting_ids) return;
    auto ids = std::make_shared<std::unordered_set<qint64>>();
    for (const Row& r : db.all(WAITING_IDS, {STATUS_READY, *query.waiting_on, OrderList::waiting_shift()}))
        ids->insert(r.integer(u"id"));
    query.waiting_ids = std::move(ids);
}

namespace {

// Reads columns by position, so it must change together with ROW_COLUMNS: id, cost and technician
// first, the texts from column 3.
void append_row(const Stepper& st, OrderRows& rows) {
    std::array<std::string_view, OrderRows::FIELD_COUNT> texts;
    for (int f = 0; f < OrderRows::FIELD_COUNT; ++f) texts[size_t(f)] = st.text(3 + f);
    std::optional<qint64> master;
    // SQLite reads a null integer as 0, which would look like a real id.
    if (!st.is_null(2)) master = st.integer(2);
    rows.append(st.integer(0), st.real(1), master, texts);
}

}  // namespace

// Starts below the largest possible id, so the first page begins with the newest order. A search
// of blanks only counts as no search.
OrderCursor::OrderCursor(DB& db, OrderListQuery query)
    : db_(db), query_(std::move(query)), before_(std::numeric_limits<qint64>::max()) {
    const QString search = query_.search.trimmed();
    if (!search.isEmpty()) needle_ = search_text::fold(search);
    if (query_.status != STATUS_FILTER_ALL) status_ = query_.status.toUtf8();
}

OrderCursor::~OrderCursor() = default;

// Adds at most limit rows below before_ and returns how many were added. Paging by id rather than
// by offset keeps pages steady: if the last row was 401, the next page starts under 401 even when
// new orders have arrived.
int OrderCursor::fetch(OrderRows& rows, int limit) {
    if (at_end_ || limit <= 0) return 0;
    const int before_count = rows.size();
    if (needle_.isEmpty()) {
        // Fixed fragments only; the planner walks the index of the filter, or the orders, from
        // the newest down.
        std::string sql = ROW_COLUMNS "WHERE r.id < ?";
        if (!status_.isEmpty()) sql += " AND r.status = ?";
        if (query_.employee.kind == EmployeeFilter::Kind::Unassigned) sql += " AND r.assigned_master_id IS NULL";
        if (query_.employee.kind == EmployeeFilter::Kind::User) sql += " AND r.assigned_master_id = ?";
        if (query_.waiting_on) sql += std::string(" AND r.id IN (") + WAITING_IDS + ")";
        sql += " ORDER BY r.id DESC LIMIT ?";
        Stepper st(db_, sql.c_str());
        int i = 1;
        st.bind_integer(i++, before_);
        if (!status_.isEmpty()) st.bind_text(i++, status_);
        if (query_.employee.kind == EmployeeFilter::Kind::User) st.bind_integer(i++, query_.employee.user_id);
        if (query_.waiting_on) {
            st.bind_text(i++, STATUS_READY.toUtf8());
            st.bind_text(i++, query_.waiting_on->toUtf8());
            st.bind_text(i++, OrderList::waiting_shift().toUtf8());
        }
        st.bind_integer(i++, limit);
        while (st.step()) append_row(st, rows);
    } else {
        SearchMirror& mirror = db_.search_mirror();
        mirror.ensure_loaded(db_);
        // The waiting ids have to be in query_ before the matcher is built from it.
        if (query_.waiting_on) OrderList::read_waiting(db_, query_);
        if (!matcher_) matcher_ = std::make_unique<OrderMatcher>(mirror, query_);
        const auto& orders = mirror.orders();
        // From the newest order below the last one fetched, down.
        auto end = std::lower_bound(orders.begin(), orders.end(), before_,
                                    [](const SearchMirror::Order& o, qint64 v) { return o.id < v; });
        std::vector<qint64> ids;
        qint64 last = before_;
        bool exhausted = true;
        for (auto it = end; it != orders.begin();) {
            --it;
            last = it->id;
            if (!matcher_->matches(size_t(it - orders.begin()))) continue;
            ids.push_back(it->id);
            // A page filled by the very last order leaves at_end_ unset; the next fetch then finds
            // nothing and sets it.
            if (int(ids.size()) == limit) {
                exhausted = false;
                break;
            }
        }
        read_by_ids(ids, rows);
        // Continues from the last order examined, not the last row read, since read_by_ids can
        // return fewer rows than ids.
        before_ = last;
        if (exhausted) at_end_ = true;
        return rows.size() - before_count;
    }
    const int got = rows.size() - before_count;
    if (got > 0) before_ = rows.id(rows.size() - 1);
    // A page shorter than the limit means nothing is left, which is also what ends the loop in
    // load.
    if (got < limit) at_end_ = true;
    return got;
}

void OrderCursor::read_by_ids(const std::vector<qint64>& ids, OrderRows& rows) { read_by_ids(db_, ids, rows); }

void OrderCursor::read_by_ids(DB& db, const std::vector<qint64>& ids, OrderRows& rows) {
    if (ids.empty()) return;
    Stepper st(db, ROW_COLUMNS "WHERE r.id = ?");
    // One lookup per id keeps the order of the list, which IN would not promise. An id without a
    // row is skipped.
    for (const qint64 id : ids) {
        st.reset();
        st.bind_integer(1, id);
        if (st.step()) append_row(st, rows);
    }
}

void OrderList::read_listing(DB& db, const QString& search, const QString& status, const QString& employee_label,
                             OrderListing& out, bool first_page, const QString& today) {
    out.rows.clear();
    out.employee_map = employee_filter_map(db);
    out.employee = out.employee_map.front();  // the label vanished: every employee
    for (const EmployeeFilter& e : out.employee_map)
        if (e.label == employee_label) out.employee = e;
    out.cursor.reset();
    // Without a first page only the employee list and the resolved filter are filled; rows stay
    // empty and the cursor null.
    if (!first_page) return;
    out.cursor =
        std::make_shared<OrderCursor>(db, query_for(search.left(SEARCH_MAX_LENGTH), status, out.employee, today));
    out.cursor->fetch(out.rows);
}

OrderRows OrderList::load(DB& db, const OrderListQuery& query) {
    OrderCursor cursor(db, query);
    OrderRows rows;
    while (!cursor.at_end()) cursor.fetch(rows);
    return rows;
}

QString OrderList::date_text(const OrderRows& rows, int row) { return rows.text(row, OrderRows::ReceivedAt).left(10); }

QString OrderList::model_text(const OrderRows& rows, int row) {
    return (rows.text(row, OrderRows::Brand) + QLatin1Char(' ') + rows.text(row, OrderRows::Model)).trimmed();
}

QString OrderList::cost_text(const OrderRows& rows, int row) { return formats::money2(rows.final_cost(row)); }

std::optional<Row> OrderList::read_order(DB& db, qint64 repair_id) {
    return db.one("SELECT * FROM repairs WHERE id = ?", {repair_id});
}

// Runs in two phases. The first reads the order and asks about the handover before the transaction
// starts, so none is held open while someone decides. The second reads the order again, since it
// may have changed meanwhile, and returns before writing if its status or debt no longer fits.
OrderList::StatusChange OrderList::change_status(DB& db, const Clock& clock, qint64 user_id, qint64 repair_id,
                                                 const QString& new_status, const QString& comment,
                                                 const AskHandover& ask_handover) {
    if (new_status.isEmpty()) return StatusChange::Unchanged;
    const bool handover = new_status == STATUS_ISSUED;
    std::optional<QString> method;
    double debt = 0;
    {
        const auto shown = read_order(db, repair_id);
        if (!shown) return StatusChange::Gone;
        if (shown->text(u"status") == new_status) return StatusChange::Unchanged;
        if (handover) {
            // The question only asks; what it answers is written below with the status.
            HandoverInfo asked = Handover::info(shown->text(u"ticket_no"), 0, 0, shown->text(u"payment_method"));
            asked.debt = Handover::debt_of(*shown);  // the stored figures, a null one counting 0
            method = ask_handover ? ask_handover(asked) : std::nullopt;
            // Without a callback a handover counts as declined, even if nothing is owed.
            if (!method) return StatusChange::Declined;
            debt = asked.debt;
        }
    }

    const QString now = now_str(clock);
    Transaction tx(db);
    const auto before = read_order(db, repair_id);
    if (!before) return StatusChange::Gone;  // rolled back: nothing was written
    const QString old_status = before->text(u"status");
    if (old_status == new_status) return StatusChange::Unchanged;
    // The answer was given for the debt shown. If that was 500 and a payment of 200 came in since,
    // 300 differs from 500 and nothing is written. Comparing kopecks keeps the rounding noise of
    // doubles out.
    if (handover && formats::kopecks(Handover::debt_of(*before)) != formats::kopecks(debt))
        return StatusChange::ChangedMeanwhile;
    db.exec(
        "UPDATE repairs SET status = ?, "
        "completed_at = CASE WHEN ? THEN ? ELSE completed_at END, "
        "issued_at = CASE WHEN ? THEN ? ELSE issued_at END, "
        "updated_at = ? WHERE id = ?",
        {new_status, new_status == STATUS_READY, now, handover, now, now, repair_id});
    // The handover settles the debt in full: with 200 paid and 300 owed, paid_amount becomes 500,
    // a null amount counting as 0. The cash booking shares the transaction, so it cannot remain
    // without the order's update.
    if (handover && debt > 0) {
        // With no debt nothing of the payment is written, not even the method.
        const double paid =
            formats::round2((before->is_null(u"paid_amount") ? 0.0 : before->real(u"paid_amount")) + debt);
        Handover::book_cash(db, clock, user_id, repair_id, before->text(u"ticket_no"), debt, *method);
        db.exec("UPDATE repairs SET paid_amount = ?, payment_status = ?, payment_method = ? WHERE id = ?",
                {paid, PaymentRules::payment_status(paid, before->real(u"final_cost")), *method, repair_id});
    }
    db.exec(
        "INSERT INTO status_history(repair_id, old_status, new_status, changed_by, changed_at, comment) "
        "VALUES(?, ?, ?, ?, ?, ?)",
        {repair_id, old_status, new_status, user_id, now, comment});
    // Runs after the updates but gets the row as it was before them, still inside the transaction,
    // so record and change stand or fall together.
    ChangeHistory::record_repair_changes(db, clock, user_id, repair_id, *before);
    tx.commit();
    return StatusChange::Changed;
}
