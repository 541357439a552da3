#pragma once
// Staff accounts: adding, blocking, new passwords and individual permissions. Every action
// asks the database afresh whether the signed-in user may do it.
#include <QString>
#include <optional>
#include <vector>

#include "store/row.h"

class DB;
class Clock;

struct EmployeeRow {
    qint64 id = 0;
    QString full_name;
    QString username;
    QString role;
    bool active = true;
};

// What the permissions panel shows for one employee.
struct EmployeeRights {
    qint64 id = 0;
    QString full_name;
    QString role;
    bool custom = false;        // mode "custom"
    std::vector<bool> allowed;  // one per catalogue key, in catalogue order

    bool is_admin() const { return role == QLatin1String("admin"); }
    // "Права: Иванов (master)", with the administrator's note.
    QString heading() const;
    QString mode_line() const;
    // "Выбран: Иванов · master"
    QString selection_text() const;
};

// How an action ended: a message for the user (or none) and whether it wrote what was asked.
struct StaffReply {
    enum class Kind { None, Info, Warning, Error };
    Kind kind = Kind::None;
    QString text;
    bool done = false;

    static StaffReply info(QString t, bool done = false) { return {Kind::Info, std::move(t), done}; }
    static StaffReply warning(QString t) { return {Kind::Warning, std::move(t), false}; }
    static StaffReply error(QString t, bool done = false) { return {Kind::Error, std::move(t), done}; }
    static StaffReply ok() { return {Kind::None, QString(), true}; }
};

inline const QString EMPLOYEE_ROLES[] = {QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("master")};

class Employees {
public:
    // `actor` is the signed-in user; its id and role (as taken at sign-in) decide every right.
    Employees(DB& db, const Clock& clock, UserRecord actor);

    // Every account, blocked ones included, by full name.
    std::vector<EmployeeRow> list();
    // The panel's content for one account; none when it does not exist.
    std::optional<EmployeeRights> rights(qint64 user_id);

    // The administrator, or a holder of employees.edit.
    bool is_editor();

    StaffReply add_employee(const QString& full_name, const QString& username, const QString& password,
                            const QString& role);
    // Writes mode "custom" and one row per catalogue key in one transaction, then reads the
    // rights back through the permission rule.
    StaffReply save_permissions(std::optional<qint64> user_id, const std::vector<bool>& boxes);
    StaffReply reset_to_role(std::optional<qint64> user_id);
    StaffReply toggle_employee(std::optional<qint64> user_id);
    StaffReply change_password(std::optional<qint64> user_id, const QString& password, const QString& repeat);

private:
    bool actor_is_admin() const;
    std::optional<StaffReply> refuse_non_editor();

    DB& db_;
    const Clock& clock_;
    UserRecord actor_;
};
