/*
 * Reads and changes staff accounts with SQL: lists them, works out one account's effective
 * permissions, adds accounts, blocks them and replaces passwords. The methods that change an
 * existing account first stop on a missing selection or a missing editor right, then read the
 * target row, apply the rule for administrators, and write last. Permissions are kept as a mode
 * row per user plus, in mode custom, one row per catalogue key; saving and resetting change both
 * inside one transaction. The outcome goes back as a StaffReply, whose done flag tells the page
 * whether to reload.
 */
#include "money/employees.h"

#include <set>
#include <stdexcept>

#include "common/clock.h"
#include "store/db.h"
#include "store/passwords.h"
#include "store/permissions.h"

namespace {

const QString NOT_AN_EDITOR = QStringLiteral("Нет права изменять сотрудников.");
// Returned when an editor who is not an administrator targets an administrator's account or role:
// on adding, blocking and changing a password.
const QString ADMIN_ONLY = QStringLiteral("Это действие доступно только администратору.");
// Saving and resetting stop with this text, because rights() reports all keys as allowed for an
// administrator whatever the permission tables hold.
const QString ADMIN_HAS_ALL = QStringLiteral("Администратор всегда имеет полный доступ.");

// Exact, case-sensitive match, the same test as EmployeeRights::is_admin(); the two must agree, or
// the panel and the guards here would treat an account differently.
bool is_admin_role(const QString& role) { return role == QLatin1String("admin"); }

// The upsert of the mode row that saving and resetting share.
void set_mode(DB& db, qint64 user_id, const QString& mode, const QString& now) {
    // The first write for a user inserts the row and later ones overwrite it, so a user has at
    // most one mode. ON CONFLICT(user_id) needs a unique constraint on that column. No transaction
    // is opened here: both callers already hold one.
    db.exec(
        "INSERT INTO user_permission_settings(user_id, mode, updated_at) VALUES(?, ?, ?) "
        "ON CONFLICT(user_id) DO UPDATE SET mode = excluded.mode, updated_at = excluded.updated_at",
        {user_id, mode, now});
}

}  // namespace

QString EmployeeRights::heading() const {
    QString h = QStringLiteral("Права: ") + full_name + QStringLiteral(" (") + role + QLatin1Char(')');
    if (is_admin()) h += QStringLiteral(" · Администратор всегда имеет полный доступ");
    return h;
}

// The role is tested before custom, since a mode row does not limit an administrator.
QString EmployeeRights::mode_line() const {
    if (is_admin()) return QStringLiteral("Режим: полные права администратора");
    return custom ? QStringLiteral("Режим: индивидуальные права") : QStringLiteral("Режим: права роли");
}

QString EmployeeRights::selection_text() const {
    return QStringLiteral("Выбран: ") + full_name + QStringLiteral(" · ") + role;
}

// The database and the clock are held by reference and must outlive this object; the actor record
// is its own copy.
Employees::Employees(DB& db, const Clock& clock, UserRecord actor) : db_(db), clock_(clock), actor_(std::move(actor)) {}

bool Employees::actor_is_admin() const { return is_admin_role(actor_.text(u"role")); }

bool Employees::is_editor() { return has_permission(db_, actor_, QStringLiteral("employees.edit")); }

// An empty result means the caller may go on, so an action can test and return the refusal in a
// single line.
std::optional<StaffReply> Employees::refuse_non_editor() {
    if (is_editor()) return std::nullopt;
    return StaffReply::warning(NOT_AN_EDITOR);
}

std::vector<EmployeeRow> Employees::list() {
    std::vector<EmployeeRow> out;
    // The id breaks ties, so namesakes keep a stable order. Any active value other than 1 is
    // listed as blocked, in line with the CASE in toggle_employee().
    for (const Row& r : db_.all("SELECT id, full_name, username, role, active FROM users ORDER BY full_name, id"))
        out.push_back(
            {r.integer(u"id"), r.text(u"full_name"), r.text(u"username"), r.text(u"role"), r.integer(u"active") == 1});
    return out;
}

// Builds the panel content in three steps: the account row, then the set of keys held either
// individually or through the role, then one flag per catalogue key.
std::optional<EmployeeRights> Employees::rights(qint64 user_id) {
    const auto user = db_.one("SELECT id, full_name, role FROM users WHERE id = ?", {user_id});
    if (!user) return std::nullopt;
    EmployeeRights out;
    out.id = user_id;
    out.full_name = user->text(u"full_name");
    out.role = user->text(u"role");
    // An account without a mode row, or with a mode other than custom, follows its role.
    const auto mode = db_.one("SELECT mode FROM user_permission_settings WHERE user_id = ?", {user_id});
    out.custom = mode && mode->text(u"mode") == QLatin1String("custom");
    std::set<QString> held;
    // In custom mode the role adds nothing. A key with no stored row counts as not held, so a key
    // that joins the catalogue after the last save stays unticked until the rights are saved
    // again.
    if (out.custom) {
        for (const Row& r :
             db_.all("SELECT permission FROM user_permissions WHERE user_id = ? AND allowed != 0", {user_id}))
            held.insert(r.text(u"permission"));
    } else {
        held = role_permissions(out.role);
    }
    // Positions follow the catalogue, which lets the page match flags to boxes by index. With
    // three keys and only the second held the result is false, true, false; for an administrator
    // it is all true.
    for (const PermissionInfo& p : permission_catalog()) out.allowed.push_back(out.is_admin() || held.count(p.key));
    return out;
}

StaffReply Employees::add_employee(const QString& full_name, const QString& username, const QString& password,
                                   const QString& role) {
    if (auto refusal = refuse_non_editor()) return *refusal;
    const QString name = full_name.trimmed();
    const QString login = username.trimmed();
    // Checked after trimming, so a name or login made of spaces counts as empty. The password is
    // taken as typed, spaces included.
    if (name.isEmpty() || login.isEmpty() || password_length(password) < MIN_PASSWORD_LENGTH)
        return StaffReply::warning(QStringLiteral("Заполните ФИО, логин и пароль не короче 6 символов."));
    // Otherwise a holder of employees.edit could make himself an administrator's account.
    if (is_admin_role(role) && !actor_is_admin()) return StaffReply::warning(ADMIN_ONLY);
    // Only the salt and the digest reach the table, not the password itself.
    const auto [salt, digest] = hash_password(password);
    try {
        db_.exec(
            "INSERT INTO users(full_name, username, role, password_salt, password_hash, active, created_at, "
            "master_percent) VALUES(?, ?, ?, ?, ?, 1, ?, 0)",
            {name, login, role, salt, digest, now_str(clock_)});
    } catch (const DbError& e) {
        // The unique constraint decides whether a login is taken, rather than a query beforehand,
        // so two simultaneous additions cannot both pass. Other database errors are rethrown to
        // the caller.
        if (e.is_unique_violation(QStringLiteral("users.username")))
            return StaffReply::warning(QStringLiteral("Такой логин уже существует."));
        throw;
    }
    return StaffReply::ok();
}

StaffReply Employees::save_permissions(std::optional<qint64> user_id, const std::vector<bool>& boxes) {
    if (!user_id) return StaffReply::info(QStringLiteral("Сначала выберите сотрудника в таблице."));
    if (auto refusal = refuse_non_editor()) return *refusal;
    // The whole row is read because the control check at the end hands it to has_permission() as
    // the user record.
    const auto user = db_.one("SELECT * FROM users WHERE id = ?", {*user_id});
    if (!user) return StaffReply::warning(QStringLiteral("Сотрудник не найден."));
    if (is_admin_role(user->text(u"role"))) return StaffReply::info(ADMIN_HAS_ALL);
    const auto& catalog = permission_catalog();
    // Boxes and keys are paired by index below, so a different count is a programming error, not a
    // user's mistake. It is thrown outside the try block and therefore does not become a reply.
    if (boxes.size() != catalog.size()) throw std::logic_error("one box per permission key expected");

    try {
        // The mode, the delete and the inserts are committed together; otherwise a failure halfway
        // could leave a user in custom mode with part of the keys.
        Transaction tx(db_);
        set_mode(db_, *user_id, QStringLiteral("custom"), now_str(clock_));
        db_.exec("DELETE FROM user_permissions WHERE user_id = ?", {*user_id});
        // Unticked boxes are stored too, with allowed 0: boxes true, false give two rows, 1 and 0,
        // and rights() picks up just the first.
        for (size_t i = 0; i < catalog.size(); ++i)
            db_.exec("INSERT INTO user_permissions(user_id, permission, allowed) VALUES(?, ?, ?)",
                     {*user_id, catalog[i].key, boxes[i] ? 1 : 0});
        tx.commit();
    } catch (const std::exception& e) {
        // The reply is not done, so the page keeps the ticks as the user set them.
        return StaffReply::error(QStringLiteral("Ошибка сохранения прав:\n") + QString::fromUtf8(e.what()));
    }

    // What the permission rule now answers must be what the boxes say.
    for (size_t i = 0; i < catalog.size(); ++i)
        if (has_permission(db_, *user, catalog[i].key) != boxes[i])
            return StaffReply::error(
                QStringLiteral("Права записаны, но контрольная проверка не совпала. Изменения не считаются "
                               "сохранёнными."));
    return StaffReply::info(QStringLiteral("Индивидуальные права сотрудника «") + user->text(u"full_name") +
                                QStringLiteral("» сохранены и проверены. Они применятся при следующем входе этого "
                                               "сотрудника."),
                            true);
}

StaffReply Employees::reset_to_role(std::optional<qint64> user_id) {
    if (!user_id) return StaffReply::info(QStringLiteral("Сначала выберите сотрудника."));
    if (auto refusal = refuse_non_editor()) return *refusal;
    const auto user = db_.one("SELECT full_name, role FROM users WHERE id = ?", {*user_id});
    // An account that has vanished gives an empty reply: no message, and done is false, so the
    // page does not reload.
    if (!user) return {};
    const QString role = user->text(u"role");
    if (is_admin_role(role)) return StaffReply::info(ADMIN_HAS_ALL);
    Transaction tx(db_);
    set_mode(db_, *user_id, QStringLiteral("role"), now_str(clock_));
    // Role mode does not read these rows; deleting them leaves no old individual choices behind.
    db_.exec("DELETE FROM user_permissions WHERE user_id = ?", {*user_id});
    tx.commit();
    return StaffReply::info(QStringLiteral("Для «") + user->text(u"full_name") +
                                QStringLiteral("» восстановлены стандартные права роли ") + role + QLatin1Char('.'),
                            true);
}

StaffReply Employees::toggle_employee(std::optional<qint64> user_id) {
    if (!user_id) return StaffReply::info(QStringLiteral("Выберите сотрудника."));
    if (auto refusal = refuse_non_editor()) return *refusal;
    // Keeps users from locking themselves out, administrators included.
    if (*user_id == actor_.integer(u"id"))
        return StaffReply::warning(QStringLiteral("Нельзя заблокировать текущего пользователя."));
    const auto user = db_.one("SELECT role FROM users WHERE id = ?", {*user_id});
    if (!user) return {};
    if (is_admin_role(user->text(u"role")) && !actor_is_admin()) return StaffReply::warning(ADMIN_ONLY);
    // The flip happens inside SQL, on the value stored at that moment and not on what the table
    // displays: 1 becomes 0, and anything else becomes 1.
    db_.exec("UPDATE users SET active = CASE WHEN active = 1 THEN 0 ELSE 1 END WHERE id = ?", {*user_id});
    return StaffReply::ok();
}

StaffReply Employees::change_password(std::optional<qint64> user_id, const QString& password, const QString& repeat) {
    if (!user_id) return StaffReply::info(QStringLiteral("Сначала выберите сотрудника в таблице."));
    if (auto refusal = refuse_non_editor()) return *refusal;
    const auto user = db_.one("SELECT full_name, role FROM users WHERE id = ?", {*user_id});
    if (!user) return StaffReply::warning(QStringLiteral("Сотрудник не найден."));
    if (is_admin_role(user->text(u"role")) && !actor_is_admin()) return StaffReply::warning(ADMIN_ONLY);
    if (password_length(password) < MIN_PASSWORD_LENGTH)
        return StaffReply::warning(QStringLiteral("Пароль должен содержать минимум 6 символов."));
    // An exact comparison without trimming, so a trailing space in one field is a mismatch.
    if (password != repeat) return StaffReply::warning(QStringLiteral("Пароли не совпадают."));

    const auto [salt, digest] = hash_password(password);
    // Both columns change in one statement, because a digest can be checked only with the salt it
    // was made with.
    db_.exec("UPDATE users SET password_salt = ?, password_hash = ? WHERE id = ?", {salt, digest, *user_id});

    // The control check reads what was stored, not what was meant to be.
    const auto stored = db_.one("SELECT password_salt, password_hash FROM users WHERE id = ?", {*user_id});
    bool verified = false;
    try {
        // A row that disappeared after the update fails the check through the short circuit, and a
        // PasswordError from the stored values counts as a failure too.
        verified = stored && verify_password(password, stored->text(u"password_salt"), stored->text(u"password_hash"));
    } catch (const PasswordError&) {
        verified = false;
    }
    // The new values stay written at this point. The reply is not done, so the page leaves both
    // password fields filled.
    if (!verified) return StaffReply::error(QStringLiteral("Пароль записан, но контрольная проверка не прошла."));
    return StaffReply::info(
        QStringLiteral("Пароль сотрудника «") + user->text(u"full_name") + QStringLiteral("» изменён и проверен."),
        true);
}
