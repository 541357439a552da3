#include "orders/order_list.h"

#include <sqlite3.h>

#include "common/clock.h"
#include "common/formats.h"
#include "common/vocab.h"
#include "orders/change_history.h"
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
    bytes_.clear();
    ends_.clear();
}

void OrderRows::reserve(size_t rows) {
    ids_.reserve(rows);
    costs_.reserve(rows);
    ends_.reserve(rows * FIELD_COUNT);
}

void OrderRows::append(qint64 id, double final_cost, const std::array<std::string_view, FIELD_COUNT>& texts) {
    ids_.push_back(id);
    costs_.push_back(final_cost);
    for (const std::string_view t : texts) {
        bytes_.append(t);
        ends_.push_back(quint32(bytes_.size()));
    }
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

std::string OrderList::list_sql(const OrderListQuery& query, QVariantList& params) {
    std::string sql =
        "SELECT r.id, r.final_cost, r.ticket_no, r.received_at, c.full_name, c.phone, r.device_type, r.brand, "
        "r.model, r.issue, r.status, u.full_name "
        "FROM repairs r "
        "JOIN customers c ON c.id = r.customer_id "
        "LEFT JOIN users u ON u.id = r.assigned_master_id";
    std::vector<const char*> where;
    const QString search = query.search.trimmed();
    if (!search.isEmpty()) {
        // LIKE as SQLite has it: ASCII letters fold, Cyrillic does not; % and _ are wildcards.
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

[[noreturn]] void fail(sqlite3* conn) {
    throw DbError(sqlite3_extended_errcode(conn), QString::fromUtf8(sqlite3_errmsg(conn)));
}

std::string_view column_bytes(sqlite3_stmt* st, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    if (!p) return {};
    return std::string_view(p, size_t(sqlite3_column_bytes(st, i)));
}

}  // namespace

OrderRows OrderList::load(DB& db, const OrderListQuery& query) {
    OrderRows rows;
    load_into(db, query, rows);
    return rows;
}

void OrderList::load_into(DB& db, const OrderListQuery& query, OrderRows& rows) {
    rows.clear();
    QVariantList params;
    const std::string sql = list_sql(query, params);
    // Read straight from the statement into the packed rows (see OrderRows): going through
    // DB::all would build a QVariant and a QString for every cell of every order.
    sqlite3* conn = db.conn();
    if (!conn) throw DbError(SQLITE_MISUSE, QStringLiteral("Cannot operate on a closed database."));
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) fail(conn);
    struct Finalize {
        sqlite3_stmt* st;
        ~Finalize() { sqlite3_finalize(st); }
    } finalize{st};
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        int rc = SQLITE_OK;
        if (v.typeId() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
        } else {
            const QByteArray u = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st, i + 1, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) fail(conn);
    }
    std::array<std::string_view, OrderRows::FIELD_COUNT> texts;
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            rows.clear();
            fail(conn);
        }
        for (int f = 0; f < OrderRows::FIELD_COUNT; ++f) texts[size_t(f)] = column_bytes(st, f + 2);
        rows.append(sqlite3_column_int64(st, 0), sqlite3_column_double(st, 1), texts);
    }
}

QString OrderList::date_text(const OrderRows& rows, int row) { return rows.text(row, OrderRows::ReceivedAt).left(10); }

QString OrderList::model_text(const OrderRows& rows, int row) {
    return (rows.text(row, OrderRows::Brand) + QLatin1Char(' ') + rows.text(row, OrderRows::Model)).trimmed();
}

QString OrderList::cost_text(const OrderRows& rows, int row) { return formats::money2(rows.final_cost(row)); }

std::optional<Row> OrderList::read_order(DB& db, qint64 repair_id) {
    return db.one("SELECT * FROM repairs WHERE id = ?", {repair_id});
}

OrderList::StatusChange OrderList::change_status(DB& db, const Clock& clock, qint64 user_id, const Row& before,
                                                 const QString& new_status, const QString& comment,
                                                 const std::function<bool()>& confirm_handover) {
    const QString old_status = before.text(u"status");
    if (new_status.isEmpty() || new_status == old_status) return StatusChange::Unchanged;
    const bool handover = new_status == STATUS_ISSUED;
    if (handover && !(confirm_handover && confirm_handover())) return StatusChange::Declined;

    const qint64 id = before.integer(u"id");
    const QString now = now_str(clock);
    Transaction tx(db);
    const auto updated = db.exec(
        "UPDATE repairs SET status = ?, "
        "completed_at = CASE WHEN ? THEN ? ELSE completed_at END, "
        "issued_at = CASE WHEN ? THEN ? ELSE issued_at END, "
        "updated_at = ? WHERE id = ?",
        {new_status, new_status == STATUS_READY, now, handover, now, now, id});
    if (updated.changes == 0) return StatusChange::Gone;  // rolled back: nothing was written
    db.exec(
        "INSERT INTO status_history(repair_id, old_status, new_status, changed_by, changed_at, comment) "
        "VALUES(?, ?, ?, ?, ?, ?)",
        {id, old_status, new_status, user_id, now, comment});
    ChangeHistory::record_repair_changes(db, clock, user_id, id, before);
    tx.commit();
    return StatusChange::Changed;
}
