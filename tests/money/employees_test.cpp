/*
 * Tests staff management through Employees: adding and blocking accounts, changing passwords and
 * storing individual rights. The fixture holds one test database with its clock and an
 * administrator; a test creates further accounts as needed, builds an Employees for the acting
 * user, calls an action and compares the StaffReply with the rows left in the database. Both are
 * checked, because what a reply reports and what was written can differ. Failures inside a save
 * are produced with SQLite temporary triggers.
 */
#include <gtest/gtest.h>

#include "money/employees.h"
#include "store/passwords.h"
#include "store/permissions.h"
#include "support/test_db.h"

namespace {

using Kind = StaffReply::Kind;

const QString NOT_AN_EDITOR = QStringLiteral("Нет права изменять сотрудников.");
const QString ADMIN_ONLY = QStringLiteral("Это действие доступно только администратору.");
const QString ADMIN_HAS_ALL = QStringLiteral("Администратор всегда имеет полный доступ.");

// GoogleTest builds a new fixture object, and with it a new TestDb, for each test. tdb must stay
// declared above admin: members are initialised in declaration order, and admin is created through
// tdb.db().
struct EmployeesFixture : ::testing::Test {
    TestDb tdb;
    DB& db() { return tdb.db(); }
    UserRecord admin = admin_user(tdb.db());
    Employees as(const UserRecord& actor) { return Employees(db(), tdb.clock, actor); }
    Employees as_admin() { return as(admin); }
    // A manager who may edit employees through individual rights, but is no administrator.
    UserRecord editor() {
        UserRecord u = make_user(db(), "manager", "editor", "Редактор");
        set_custom_permissions(db(), u.integer(u"id"), {"employees.view", "employees.edit"});
        return u;
    }
    qint64 users() { return db().scalar("SELECT COUNT(*) FROM users").toLongLong(); }
    // The login must exist, as the result is dereferenced without a test. To prove an account is
    // absent, query with all() and expect an empty list.
    Row user(const QString& login) { return *db().one("SELECT * FROM users WHERE username = ?", {login}); }
    qint64 active(qint64 id) { return db().scalar("SELECT active FROM users WHERE id = ?", {id}).toLongLong(); }
    qint64 permission_rows(qint64 id) {
        return db().scalar("SELECT COUNT(*) FROM user_permissions WHERE user_id = ?", {id}).toLongLong();
    }
    // Role mode has two stored forms: a new account has no settings row, while one that was reset
    // keeps a row with 'role'. Read this only after a save or a reset.
    QString mode(qint64 id) {
        return db().scalar("SELECT mode FROM user_permission_settings WHERE user_id = ?", {id}).toString();
    }
    // One flag for each catalogue entry, in catalogue order, so flag i belongs to
    // permission_catalog()[i]. Taking the size from the catalogue keeps the vector in step with
    // it.
    static std::vector<bool> boxes(bool value) { return std::vector<bool>(permission_catalog().size(), value); }
};

}  // namespace

// The limit counts characters of the untrimmed password: "Пароль" has six and passes, as do six
// blanks, while name and login must hold something besides blanks.
TEST_F(EmployeesFixture, AddingChecksNameLoginAndPasswordLength) {
    const QString fill = QStringLiteral("Заполните ФИО, логин и пароль не короче 6 символов.");
    struct Case {
        const char* name;
        const char* login;
        QString password;
        bool added;
    } cases[] = {
        {"Петров Пётр", "petrov", "12345", false}, {"  ", "empty_name", "123456", false},
        {"Без логина", "   ", "123456", false},    {"Пятибуквенный", "five", "Парол", false},  // 5 characters, 10 bytes
        {"Ровно шесть", "six", "123456", true},    {"Шесть пробелов", "blanks", "      ", true},
        {"Кириллица", "cyr", "Пароль", true},
    };
    Employees e = as_admin();
    for (const Case& c : cases) {
        // Counted afresh for each case because accepted ones add a row: the administrator makes 1,
        // then six, blanks and cyr take it to 2, 3 and 4.
        const qint64 before = users();
        const StaffReply r = e.add_employee(c.name, c.login, c.password, "master");
        EXPECT_EQ(r.done, c.added) << c.login;
        EXPECT_EQ(users(), before + (c.added ? 1 : 0)) << c.login;
        if (!c.added) {
            EXPECT_EQ(r.kind, Kind::Warning);
            EXPECT_EQ(r.text, fill);
        }
    }
    // Passwords are used exactly as typed: six blanks sign in, five do not.
    const Row blanks = user("blanks");
    EXPECT_TRUE(verify_password("      ", blanks.text(u"password_salt"), blanks.text(u"password_hash")));
    EXPECT_FALSE(verify_password("     ", blanks.text(u"password_salt"), blanks.text(u"password_hash")));
}

TEST_F(EmployeesFixture, ANewAccountIsActiveTrimmedInRoleModeWithPercentZero) {
    // Name and login carry outer blanks that must go, the password blanks that must stay;
    // verifying it with them shows the hash was made from the text as typed.
    ASSERT_TRUE(as_admin().add_employee("  Сидоров Сидор ", " sidorov ", " секрет ", "manager").done);
    const Row u = user("sidorov");
    EXPECT_EQ(u.text(u"full_name"), "Сидоров Сидор");
    EXPECT_EQ(u.text(u"role"), "manager");
    EXPECT_EQ(u.integer(u"active"), 1);
    EXPECT_EQ(u.real(u"master_percent"), 0.0);
    EXPECT_EQ(u.text(u"created_at"), "2026-12-20 10:30:00");
    EXPECT_EQ(u.text(u"password_salt").size(), 32);
    EXPECT_TRUE(verify_password(" секрет ", u.text(u"password_salt"), u.text(u"password_hash")));
    EXPECT_TRUE(db().all("SELECT * FROM user_permission_settings WHERE user_id = ?", {u[u"id"]}).empty());
    EXPECT_EQ(as_admin().rights(u.integer(u"id"))->mode_line(), "Режим: права роли");
}

TEST_F(EmployeesFixture, ALoginTakenAfterTrimmingIsRefusedByTheDatabase) {
    Employees e = as_admin();
    ASSERT_TRUE(e.add_employee("Первый", "ivan", "123456", "master").done);
    // The blanks and the tab are stripped first, so the login becomes "ivan" and collides with the
    // stored one. Name and password differ, which leaves the login as the only cause.
    const StaffReply r = e.add_employee("Второй", "  ivan\t", "654321", "manager");
    EXPECT_EQ(r.kind, Kind::Warning);
    EXPECT_EQ(r.text, "Такой логин уже существует.");
    EXPECT_EQ(user("ivan").text(u"full_name"), "Первый");
    EXPECT_EQ(users(), 2);
    // Letter case makes another login.
    EXPECT_TRUE(e.add_employee("Третий", "Ivan", "123456", "master").done);
}

TEST_F(EmployeesFixture, AdministratorPowersStayWithTheAdministrator) {
    const UserRecord ed = editor();
    const UserRecord other_admin = make_user(db(), "admin", "admin2", "Второй админ");
    const UserRecord tech = make_user(db(), "master", "tech", "Мастер");
    const qint64 admin2 = other_admin.integer(u"id");
    Employees e = as(ed);
    const QString old_hash = other_admin.text(u"password_hash");

    StaffReply r = e.add_employee("Новый админ", "boss", "123456", "admin");
    EXPECT_EQ(r.kind, Kind::Warning);
    EXPECT_EQ(r.text, ADMIN_ONLY);
    EXPECT_TRUE(db().all("SELECT id FROM users WHERE username = 'boss'").empty());

    r = e.toggle_employee(admin2);
    EXPECT_EQ(r.text, ADMIN_ONLY);
    EXPECT_EQ(active(admin2), 1);

    r = e.change_password(admin2, "новый123", "новый123");
    EXPECT_EQ(r.text, ADMIN_ONLY);
    EXPECT_EQ(user("admin2").text(u"password_hash"), old_hash);

    // Every other power stays with the editor.
    EXPECT_TRUE(e.add_employee("Новый мастер", "tech2", "123456", "master").done);
    // The toggle takes tech from 1 to 0 and the account stays blocked, so the password change that
    // follows also shows that a blocked account can get a new password.
    EXPECT_TRUE(e.toggle_employee(tech.integer(u"id")).done);
    EXPECT_EQ(active(tech.integer(u"id")), 0);
    EXPECT_TRUE(e.change_password(tech.integer(u"id"), "новый123", "новый123").done);
    EXPECT_EQ(e.save_permissions(admin2, boxes(false)).text, ADMIN_HAS_ALL);

    // The administrator may do all of it, blocking another administrator included.
    Employees a = as_admin();
    EXPECT_TRUE(a.add_employee("Новый админ", "boss", "123456", "admin").done);
    EXPECT_TRUE(a.toggle_employee(admin2).done);
    EXPECT_EQ(active(admin2), 0);
    EXPECT_TRUE(a.toggle_employee(admin2).done);
    EXPECT_EQ(active(admin2), 1);
    EXPECT_TRUE(a.change_password(admin2, "новый123", "новый123").done);
}

TEST_F(EmployeesFixture, NobodyBlocksHimself) {
    const UserRecord ed = editor();
    for (const UserRecord& actor : {admin, ed}) {
        const StaffReply r = as(actor).toggle_employee(actor.integer(u"id"));
        EXPECT_EQ(r.kind, Kind::Warning);
        EXPECT_EQ(r.text, "Нельзя заблокировать текущего пользователя.");
        EXPECT_EQ(active(actor.integer(u"id")), 1);
    }
    EXPECT_EQ(as_admin().toggle_employee(std::nullopt).text, "Выберите сотрудника.");
}

TEST_F(EmployeesFixture, ViewWithoutEditChangesNothing) {
    const UserRecord viewer = make_user(db(), "manager", "viewer");
    set_custom_permissions(db(), viewer.integer(u"id"), {"employees.view"});
    const UserRecord tech = make_user(db(), "master", "tech");
    const qint64 t = tech.integer(u"id");
    Employees e = as(viewer);
    EXPECT_FALSE(e.is_editor());
    // The braced list runs its five calls, left to right, before the loop body starts. The row
    // checks after the loop therefore cover their combined effect; a toggle that slipped through
    // would leave active at 0.
    for (const StaffReply& r :
         {e.add_employee("Кто-то", "someone", "123456", "master"), e.save_permissions(t, boxes(true)),
          e.reset_to_role(t), e.toggle_employee(t), e.change_password(t, "123456", "123456")}) {
        EXPECT_EQ(r.kind, Kind::Warning);
        EXPECT_EQ(r.text, NOT_AN_EDITOR);
    }
    EXPECT_EQ(users(), 3);
    EXPECT_EQ(active(t), 1);
    EXPECT_EQ(permission_rows(t), 0);
    EXPECT_EQ(user("tech").text(u"password_hash"), tech.text(u"password_hash"));
    // With no row chosen the choice comes first.
    EXPECT_EQ(e.change_password(std::nullopt, "", "").text, "Сначала выберите сотрудника в таблице.");
}

TEST_F(EmployeesFixture, RightsTakenAwayWhileSignedInApplyAtTheNextAction) {
    const UserRecord ed = editor();
    const qint64 tech = make_user(db(), "master", "tech").integer(u"id");
    Employees e = as(ed);
    EXPECT_TRUE(e.toggle_employee(tech).done);
    // The same Employees object lives through the change, so the refusal shows that rights are
    // read at the action and not kept from when it was built.
    set_custom_permissions(db(), ed.integer(u"id"), {"employees.view"});
    EXPECT_EQ(e.toggle_employee(tech).text, NOT_AN_EDITOR);
    EXPECT_EQ(active(tech), 0);
}

TEST_F(EmployeesFixture, EveryBoxClearedStoresNineteenDeniedRowsAndHoldsNothing) {
    const UserRecord tech = make_user(db(), "master", "tech", "Мастеров");
    const qint64 t = tech.integer(u"id");
    Employees e = as_admin();
    const EmployeeRights before = *e.rights(t);
    EXPECT_EQ(before.heading(), "Права: Мастеров (master)");
    EXPECT_EQ(before.mode_line(), "Режим: права роли");
    EXPECT_EQ(before.selection_text(), "Выбран: Мастеров · master");
    const auto defaults = role_permissions("master");
    for (size_t i = 0; i < permission_catalog().size(); ++i)
        EXPECT_EQ(before.allowed[i], defaults.count(permission_catalog()[i].key) > 0);

    const StaffReply r = e.save_permissions(t, boxes(false));
    EXPECT_EQ(r.kind, Kind::Info);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.text,
              "Индивидуальные права сотрудника «Мастеров» сохранены и проверены. Они применятся при следующем входе "
              "этого сотрудника.");
    EXPECT_EQ(mode(t), "custom");
    EXPECT_EQ(db().scalar("SELECT updated_at FROM user_permission_settings WHERE user_id = ?", {t}).toString(),
              "2026-12-20 10:30:00");
    // A denial is stored as a row with allowed = 0 and not left out, so even an empty choice gives
    // one row for each of the 19 catalogue entries. These literals must follow when the catalogue
    // changes.
    EXPECT_EQ(permission_rows(t), 19);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM user_permissions WHERE user_id = ? AND allowed = 0", {t}).toLongLong(),
              19);
    // tech was read before the save, yet the answers change with the stored rows, so
    // has_permission goes by the database and not by rights carried in the record.
    for (const PermissionInfo& p : permission_catalog()) EXPECT_FALSE(has_permission(db(), tech, p.key));
    const EmployeeRights after = *e.rights(t);
    EXPECT_EQ(after.mode_line(), "Режим: индивидуальные права");
    EXPECT_EQ(after.allowed, boxes(false));

    // Saving again replaces the rows; "Права роли" returns to the defaults with no rows.
    std::vector<bool> one = boxes(false);
    // The index depends on catalogue order: an entry inserted before it moves customers.view to 8,
    // and the checks below then fail.
    one[7] = true;  // customers.view
    ASSERT_TRUE(e.save_permissions(t, one).done);
    EXPECT_EQ(permission_rows(t), 19);
    EXPECT_TRUE(has_permission(db(), tech, "customers.view"));
    // The role grants repairs.view, but individual rights replace the role's set and do not add to
    // it, so the cleared box denies it.
    EXPECT_FALSE(has_permission(db(), tech, "repairs.view"));

    const StaffReply reset = e.reset_to_role(t);
    EXPECT_EQ(reset.text, "Для «Мастеров» восстановлены стандартные права роли master.");
    EXPECT_EQ(mode(t), "role");
    EXPECT_EQ(permission_rows(t), 0);
    EXPECT_TRUE(has_permission(db(), tech, "repairs.view"));
    EXPECT_FALSE(has_permission(db(), tech, "customers.view"));
}

TEST_F(EmployeesFixture, AnAdministratorsRightsAreNeverStored) {
    Employees e = as_admin();
    const qint64 a = admin.integer(u"id");
    for (const StaffReply& r : {e.save_permissions(a, boxes(false)), e.reset_to_role(a)}) {
        // Info does not mean success: nothing was stored here, and only done tells the difference.
        EXPECT_EQ(r.kind, Kind::Info);
        EXPECT_EQ(r.text, ADMIN_HAS_ALL);
        EXPECT_FALSE(r.done);
    }
    EXPECT_TRUE(db().all("SELECT * FROM user_permission_settings").empty());
    EXPECT_EQ(permission_rows(a), 0);
    const EmployeeRights shown = *e.rights(a);
    EXPECT_EQ(shown.allowed, boxes(true));
    EXPECT_EQ(shown.heading(), "Права: Администратор (admin) · Администратор всегда имеет полный доступ");
    EXPECT_EQ(shown.mode_line(), "Режим: полные права администратора");

    EXPECT_EQ(e.save_permissions(std::nullopt, boxes(false)).text, "Сначала выберите сотрудника в таблице.");
    EXPECT_EQ(e.reset_to_role(std::nullopt).text, "Сначала выберите сотрудника.");
    // An unknown id is handled differently by the two actions: saving says the employee was not
    // found, resetting answers with Kind::None.
    EXPECT_EQ(e.save_permissions(999, boxes(false)).text, "Сотрудник не найден.");
    EXPECT_EQ(e.reset_to_role(999).kind, Kind::None);
}

TEST_F(EmployeesFixture, AFailureWhileSavingRightsWritesNothing) {
    const qint64 t = make_user(db(), "master", "tech").integer(u"id");
    Employees e = as_admin();
    std::vector<bool> some = boxes(false);
    // One granted box marks the earlier set: it counts 1 allowed row, where the second save, with
    // every box ticked, would count 19.
    some[0] = true;
    ASSERT_TRUE(e.save_permissions(t, some).done);
    // Set only after the first save has passed. RAISE(ABORT) undoes just the failing INSERT, so
    // the earlier rows can stand only if the save rolls back its whole transaction. A TEMP trigger
    // belongs to this connection and is not stored in the database file.
    db().exec_script(
        "CREATE TEMP TRIGGER fail_rights BEFORE INSERT ON user_permissions WHEN NEW.permission = 'cash.view' "
        "BEGIN SELECT RAISE(ABORT, 'диск переполнен'); END");
    const StaffReply r = e.save_permissions(t, boxes(true));
    EXPECT_EQ(r.kind, Kind::Error);
    EXPECT_EQ(r.text, "Ошибка сохранения прав:\nдиск переполнен");
    // The earlier rights stand, row for row.
    EXPECT_EQ(permission_rows(t), 19);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM user_permissions WHERE user_id = ? AND allowed = 1", {t}).toLongLong(),
              1);
}

TEST_F(EmployeesFixture, TheReadBackOfRightsCatchesWhatWasNotStoredAsMeant) {
    const UserRecord tech = make_user(db(), "master", "tech");
    const qint64 t = tech.integer(u"id");
    // Something between the program and the file turns one denial into a grant.
    db().exec_script(
        "CREATE TEMP TRIGGER flip_right AFTER INSERT ON user_permissions WHEN NEW.permission = 'cash.edit' "
        "BEGIN UPDATE user_permissions SET allowed = 1 WHERE user_id = NEW.user_id AND permission = 'cash.edit'; END");
    // The inserts themselves succeed, so no database error is raised; the mismatch shows only when
    // the rows are read again and compared with the boxes: cash.edit was meant as 0 and is found
    // as 1.
    const StaffReply r = as_admin().save_permissions(t, boxes(false));
    EXPECT_EQ(r.kind, Kind::Error);
    EXPECT_FALSE(r.done);
    EXPECT_EQ(r.text, "Права записаны, но контрольная проверка не совпала. Изменения не считаются сохранёнными.");
    // Unlike a failed insert, a failed check does not undo the write, so a false done must not be
    // taken to mean that the old rights remain.
    EXPECT_EQ(permission_rows(t), 19) << "what was written stays";
}

TEST_F(EmployeesFixture, ChangingAPasswordChecksItAndReadsItBack) {
    const UserRecord tech = make_user(db(), "master", "tech", "Мастеров");
    const qint64 t = tech.integer(u"id");
    Employees e = as_admin();
    // Each call breaks one rule alone: the first pair matches but has five characters, the second
    // has six each but differs in the last digit.
    EXPECT_EQ(e.change_password(t, "12345", "12345").text, "Пароль должен содержать минимум 6 символов.");
    EXPECT_EQ(e.change_password(t, "123456", "123457").text, "Пароли не совпадают.");
    EXPECT_EQ(user("tech").text(u"password_hash"), tech.text(u"password_hash"));

    const StaffReply r = e.change_password(t, "      ", "      ");
    EXPECT_EQ(r.kind, Kind::Info);
    EXPECT_EQ(r.text, "Пароль сотрудника «Мастеров» изменён и проверен.");
    const Row u = user("tech");
    EXPECT_NE(u.text(u"password_salt"), tech.text(u"password_salt"));
    EXPECT_TRUE(verify_password("      ", u.text(u"password_salt"), u.text(u"password_hash")));
    EXPECT_FALSE(verify_password(TEST_PASSWORD, u.text(u"password_salt"), u.text(u"password_hash")));

    // The condition password_hash != '00' ends the chain: the trigger's own update sets '00',
    // after which the row no longer matches. The save itself goes through, and only the check that
    // reads the hash back can notice.
    db().exec_script(
        "CREATE TEMP TRIGGER spoil_hash AFTER UPDATE OF password_hash ON users "
        "BEGIN UPDATE users SET password_hash = '00' WHERE id = NEW.id AND password_hash != '00'; END");
    const StaffReply bad = e.change_password(t, "абвгде", "абвгде");
    EXPECT_EQ(bad.kind, Kind::Error);
    EXPECT_FALSE(bad.done);
    EXPECT_EQ(bad.text, "Пароль записан, но контрольная проверка не прошла.");
}

TEST_F(EmployeesFixture, TheListHoldsEveryAccountByName) {
    // Inserted against the alphabet, Борисов before Алексеев, so an order by id would fail the
    // comparison.
    make_user(db(), "master", "b", "Борисов");
    const qint64 blocked = make_user(db(), "manager", "a", "Алексеев").integer(u"id");
    db().exec("UPDATE users SET active = 0 WHERE id = ?", {blocked});
    QStringList names, roles;
    std::vector<bool> act;
    for (const EmployeeRow& r : as_admin().list()) {
        names << r.full_name;
        roles << r.role;
        act.push_back(r.active);
    }
    EXPECT_EQ(names, (QStringList{"Администратор", "Алексеев", "Борисов"}));
    EXPECT_EQ(roles, (QStringList{"admin", "manager", "master"}));
    EXPECT_EQ(act, (std::vector<bool>{true, false, true}));
}
