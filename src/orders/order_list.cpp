#include "orders/order_list.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <unordered_map>

#include "common/clock.h"
#include "common/formats.h"
#include "common/vocab.h"
#include "orders/change_history.h"
#include "orders/payment_rules.h"
#include "store/db.h"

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

void OrderRows::keep_if(const std::function<bool(int)>& keep) {
    size_t out = 0;        // rows kept so far
    size_t write = 0;      // end of the kept bytes
    size_t row_begin = 0;  // where the current row's bytes start, before any move
    for (size_t row = 0; row < ids_.size(); ++row) {
        // Moves only write below this row's offsets, so they are still the original ones.
        const size_t begin = row_begin;
        const size_t end = ends_[row * FIELD_COUNT + FIELD_COUNT - 1];
        row_begin = end;
        if (!keep(int(row))) continue;
        if (out != row) {
            ids_[out] = ids_[row];
            costs_[out] = costs_[row];
            masters_[out] = masters_[row];
            std::memmove(bytes_.data() + write, bytes_.data() + begin, end - begin);
            for (size_t f = 0; f < FIELD_COUNT; ++f)
                ends_[out * FIELD_COUNT + f] = quint32(ends_[row * FIELD_COUNT + f] - begin + write);
        }
        write += end - begin;
        ++out;
    }
    ids_.resize(out);
    costs_.resize(out);
    masters_.resize(out);
    bytes_.resize(write);
    ends_.resize(out * FIELD_COUNT);
}

std::vector<EmployeeFilter> OrderList::employee_filter_map(DB& db) {
    std::vector<EmployeeFilter> map;
    map.push_back({EMPLOYEE_FILTER_ALL, EmployeeFilter::Kind::All, 0});
    map.push_back({EMPLOYEE_FILTER_UNASSIGNED, EmployeeFilter::Kind::Unassigned, 0});
    const auto users = db.all(
        "SELECT id, full_name FROM users "
        "WHERE role = 'master' "
        "OR id IN (SELECT assigned_master_id FROM repairs WHERE assigned_master_id IS NOT NULL) "
        "ORDER BY full_name, id");
    for (const Row& u : users) {
        const qint64 id = u.integer(u"id");
        map.push_back({u.text(u"full_name") + QStringLiteral(" (ID ") + QString::number(id) + QLatin1Char(')'),
                       EmployeeFilter::Kind::User, id});
    }
    return map;
}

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
            "(r.ticket_no LIKE ? OR c.full_name LIKE ? OR c.phone LIKE ? OR r.model LIKE ? OR r.issue LIKE ?)");
        const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
        for (int i = 0; i < 5; ++i) params.append(pattern);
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
    for (size_t i = 0; i < where.size(); ++i) {
        sql += i == 0 ? " WHERE " : " AND ";
        sql += where[i];
    }
    sql += " ORDER BY r.id DESC";
    return sql;
}

namespace {

// A statement stepped straight into the caller's buffers: going through DB::all would build a
// QVariant and a QString for every cell of every order on every key press.
class Stepper {
public:
    Stepper(DB& db, const char* sql) : conn_(db.conn()) {
        if (!conn_) throw DbError(SQLITE_MISUSE, QStringLiteral("Cannot operate on a closed database."));
        if (sqlite3_prepare_v2(conn_, sql, -1, &st_, nullptr) != SQLITE_OK) fail();
    }
    ~Stepper() { sqlite3_finalize(st_); }
    Stepper(const Stepper&) = delete;
    Stepper& operator=(const Stepper&) = delete;

    void bind_text(int index, const QByteArray& utf8) {
        if (sqlite3_bind_text64(st_, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                SQLITE_UTF8) != SQLITE_OK)
            fail();
    }
    bool step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail();
        return false;
    }
    std::string_view text(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        if (!p) return {};
        return std::string_view(p, size_t(sqlite3_column_bytes(st_, i)));
    }
    bool is_null(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
    bool is_integer(int i) const { return sqlite3_column_type(st_, i) == SQLITE_INTEGER; }
    qint64 integer(int i) const { return sqlite3_column_int64(st_, i); }
    double real(int i) const { return sqlite3_column_double(st_, i); }
    // A condition's value: NULL counts as false, as in WHERE.
    bool truth(int i) const { return sqlite3_column_int(st_, i) != 0; }

private:
    [[noreturn]] void fail() const {
        throw DbError(sqlite3_extended_errcode(conn_), QString::fromUtf8(sqlite3_errmsg(conn_)));
    }
    sqlite3* conn_;
    sqlite3_stmt* st_ = nullptr;
};

struct UserEntry {
    qint64 id;
    std::string name;
    bool master;
    bool has_orders = false;
};

// The customers of one reload, found by id. Ids are dense in practice (AUTOINCREMENT), so a
// table indexed by id serves; a file with far-flung ids (typed in by hand) falls back to a hash.
class Customers {
public:
    struct Entry {
        std::string_view name;
        std::string_view phone;
        bool hit;
    };

    void add(qint64 id, std::string_view name, std::string_view phone, bool hit) {
        ids_.push_back(id);
        spans_.push_back({bytes_.size(), name.size(), phone.size(), hit});
        bytes_.append(name);
        bytes_.append(phone);
        min_id_ = std::min(min_id_, id);
        max_id_ = std::max(max_id_, id);
    }

    void index() {
        if (ids_.empty()) return;
        const quint64 range = quint64(max_id_) - quint64(min_id_);
        if (min_id_ >= 0 && range <= 4 * ids_.size() + 1024) {
            dense_.assign(size_t(range) + 1, -1);
            for (size_t i = 0; i < ids_.size(); ++i) dense_[size_t(ids_[i] - min_id_)] = qint32(i);
        } else {
            for (size_t i = 0; i < ids_.size(); ++i) sparse_.emplace(ids_[i], qint32(i));
        }
    }

    std::optional<Entry> find(qint64 id) const {
        qint32 i = -1;
        if (!dense_.empty()) {
            if (id >= min_id_ && id <= max_id_) i = dense_[size_t(id - min_id_)];
        } else if (const auto it = sparse_.find(id); it != sparse_.end()) {
            i = it->second;
        }
        if (i < 0) return std::nullopt;
        const Span& s = spans_[size_t(i)];
        const std::string_view all(bytes_);
        return Entry{all.substr(s.offset, s.name_size), all.substr(s.offset + s.name_size, s.phone_size), s.hit};
    }

private:
    struct Span {
        size_t offset, name_size, phone_size;
        bool hit;
    };
    std::vector<qint64> ids_;
    std::vector<Span> spans_;
    std::string bytes_;
    qint64 min_id_ = std::numeric_limits<qint64>::max();
    qint64 max_id_ = std::numeric_limits<qint64>::min();
    std::vector<qint32> dense_;
    std::unordered_map<qint64, qint32> sparse_;
};

// What reference_sql says, read as three scans and joined here by id: one pass over the
// orders serves both the employee filter map and the list, and the customers and users are
// looked up in memory instead of by one index search per order. The search and status
// conditions are still SQLite's own LIKE and "=", evaluated as result columns.
void read_orders(DB& db, const QString& search_text, const QString& status,
                 const std::function<EmployeeFilter(const std::vector<EmployeeFilter>&)>& choose,
                 std::vector<EmployeeFilter>& map, EmployeeFilter& chosen, OrderRows& rows) {
    rows.clear();
    map.clear();
    const QString search = search_text.trimmed();
    const QByteArray pattern = (QLatin1Char('%') + search + QLatin1Char('%')).toUtf8();
    const bool searching = !search.isEmpty();
    const bool by_status = status != STATUS_FILTER_ALL;

    std::vector<UserEntry> users;
    std::unordered_map<qint64, size_t> user_index;
    {
        Stepper st(db, "SELECT id, full_name, role = 'master' FROM users ORDER BY full_name, id");
        while (st.step()) {
            user_index.emplace(st.integer(0), users.size());
            users.push_back({st.integer(0), std::string(st.text(1)), st.truth(2)});
        }
    }

    Customers customers;
    {
        Stepper st(db, searching ? "SELECT id, full_name, phone, (full_name LIKE ? OR phone LIKE ?) FROM customers"
                                 : "SELECT id, full_name, phone, 1 FROM customers");
        if (searching) {
            st.bind_text(1, pattern);
            st.bind_text(2, pattern);
        }
        while (st.step()) customers.add(st.integer(0), st.text(1), st.text(2), st.truth(3));
        customers.index();
    }

    {
        std::string sql =
            "SELECT id, customer_id, assigned_master_id, final_cost, ticket_no, received_at, device_type, brand, "
            "model, issue, status, ";
        sql += searching ? "(ticket_no LIKE ? OR model LIKE ? OR issue LIKE ?), " : "0, ";
        sql += by_status ? "status = ? " : "1 ";
        sql += "FROM repairs ORDER BY id DESC";
        Stepper st(db, sql.c_str());
        int index = 1;
        if (searching)
            for (int i = 0; i < 3; ++i) st.bind_text(index++, pattern);
        if (by_status) st.bind_text(index++, status.toUtf8());
        std::array<std::string_view, OrderRows::FIELD_COUNT> texts;
        while (st.step()) {
            std::optional<qint64> master;
            const UserEntry* technician = nullptr;
            if (!st.is_null(2)) {
                master = st.integer(2);
                const auto u = user_index.find(*master);
                if (u != user_index.end()) {
                    technician = &users[u->second];
                    users[u->second].has_orders = true;
                }
            }
            if (!st.truth(12) || !st.is_integer(1)) continue;
            const auto c = customers.find(st.integer(1));
            if (!c) continue;  // an order without its customer row is not listed
            if (searching && !st.truth(11) && !c->hit) continue;
            texts[OrderRows::Ticket] = st.text(4);
            texts[OrderRows::ReceivedAt] = st.text(5);
            texts[OrderRows::Client] = c->name;
            texts[OrderRows::Phone] = c->phone;
            texts[OrderRows::DeviceType] = st.text(6);
            texts[OrderRows::Brand] = st.text(7);
            texts[OrderRows::Model] = st.text(8);
            texts[OrderRows::Issue] = st.text(9);
            texts[OrderRows::Status] = st.text(10);
            texts[OrderRows::Master] = technician ? std::string_view(technician->name) : std::string_view();
            rows.append(st.integer(0), st.real(3), master, texts);
        }
    }

    map.push_back({EMPLOYEE_FILTER_ALL, EmployeeFilter::Kind::All, 0});
    map.push_back({EMPLOYEE_FILTER_UNASSIGNED, EmployeeFilter::Kind::Unassigned, 0});
    for (const UserEntry& u : users)
        if (u.master || u.has_orders)
            map.push_back(
                {QString::fromStdString(u.name) + QStringLiteral(" (ID ") + QString::number(u.id) + QLatin1Char(')'),
                 EmployeeFilter::Kind::User, u.id});

    chosen = choose(map);
    switch (chosen.kind) {
        case EmployeeFilter::Kind::All:
            break;
        case EmployeeFilter::Kind::Unassigned:
            rows.keep_if([&](int r) { return !rows.master_id(r).has_value(); });
            break;
        case EmployeeFilter::Kind::User:
            rows.keep_if([&](int r) { return rows.master_id(r) == chosen.user_id; });
            break;
    }
}

}  // namespace

void OrderList::read_listing(DB& db, const QString& search, const QString& status, const QString& employee_label,
                             OrderListing& out) {
    try {
        read_orders(
            db, search.left(SEARCH_MAX_LENGTH), status,
            [&](const std::vector<EmployeeFilter>& map) {
                for (const EmployeeFilter& e : map)
                    if (e.label == employee_label) return e;
                return map.front();  // the label vanished: every employee
            },
            out.employee_map, out.employee, out.rows);
    } catch (...) {
        out.rows.clear();
        throw;
    }
}

OrderRows OrderList::load(DB& db, const OrderListQuery& query) {
    std::vector<EmployeeFilter> map;
    EmployeeFilter chosen;
    OrderRows rows;
    read_orders(
        db, query.search, query.status, [&](const std::vector<EmployeeFilter>&) { return query.employee; }, map, chosen,
        rows);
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
    if (handover && formats::kopecks(Handover::debt_of(*before)) != formats::kopecks(debt))
        return StatusChange::ChangedMeanwhile;
    db.exec(
        "UPDATE repairs SET status = ?, "
        "completed_at = CASE WHEN ? THEN ? ELSE completed_at END, "
        "issued_at = CASE WHEN ? THEN ? ELSE issued_at END, "
        "updated_at = ? WHERE id = ?",
        {new_status, new_status == STATUS_READY, now, handover, now, now, repair_id});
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
    ChangeHistory::record_repair_changes(db, clock, user_id, repair_id, *before);
    tx.commit();
    return StatusChange::Changed;
}
