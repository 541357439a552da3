/*
 * Drives the sign-in window as a user would and checks what it shows and what ends up in the
 * database. Each test builds its own TestDb and a FakePrompter, which records messages and answers
 * dialogs from a script, and puts a Login window over the two. An attempt runs from the fields
 * through the password check and, for an account still on the built-in password, through a
 * replacement dialog; it leaves a user record in signed_in() or nothing. Handlers must be in the
 * prompter before the attempt, because the dialog is answered inside the call that starts it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/first_password_dialog.h"
#include "app/login_window.h"
#include "common/install_settings.h"
#include "store/passwords.h"
#include "store/sign_in.h"
#include "support/fake_prompter.h"
#include "support/test_db.h"
#include "support/ui_harness.h"

// One window goes through a refusal, two keys that must do nothing and a success, so the later
// steps also prove that a refused attempt leaves the window usable.
TEST(Login, WindowSignsInOrAnswersWithOneError) {
    TestDb t;
    make_user(t.db(), "master", "ivan");
    FakePrompter prompter;
    Login login(t.db(), prompter, InstallSettings::from_build());
    EXPECT_EQ(login.login_field()->text(), "admin");
    EXPECT_EQ(login.password_field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login.size(), QSize(460, 520));
    login.show();

    login.login_field()->setText("ivan");
    type_text(login.password_field(), "wrong");
    login.enter_button()->click();
    // The login exists and the password alone is wrong, yet the message does not say which of the
    // two failed.
    EXPECT_EQ(prompter.texts(FakePrompter::Kind::Error), QStringList({"Неверный логин или пароль."}));
    EXPECT_TRUE(login.isVisible());
    EXPECT_EQ(login.login_field()->text(), "ivan") << "fields stay as typed";
    EXPECT_EQ(login.password_field()->text(), "wrong");

    login.password_field()->setText(TEST_PASSWORD);
    // Both fields now hold valid credentials, so if Return here started an attempt it would
    // succeed and the next check would catch it.
    press_key(login.login_field(), Qt::Key_Return);
    EXPECT_FALSE(login.signed_in()) << "Enter in the login field does nothing";
    press_key(login.password_field(), Qt::Key_Escape);
    EXPECT_TRUE(login.isVisible()) << "Escape does not close the window (that would end the program)";
    press_key(login.password_field(), Qt::Key_Return);
    // Fatal on purpose: the next line reads through signed_in(), which must hold a record by then.
    ASSERT_TRUE(login.signed_in());
    EXPECT_EQ(login.signed_in()->text(u"username"), "ivan");
    // The one message is still the refusal from the first attempt; the ignored keys and the
    // successful sign-in added none.
    EXPECT_EQ(prompter.messages.size(), 1u);
}

TEST(Login, ClosingWithoutSigningInGivesNothing) {
    TestDb t;
    FakePrompter prompter;
    Login login(t.db(), prompter, InstallSettings::from_build());
    // run() blocks until the window is finished, so the closing is queued beforehand. The zero
    // timer fires once the event loop inside run() is turning.
    QTimer::singleShot(0, &login, [&] { login.reject(); });
    EXPECT_FALSE(login.run());
}

namespace {

// Types into the first-password dialog and presses "Сохранить пароль".
void answer(QDialog& d, const QString& password, const QString& repeat) {
    // The cast is unchecked, so the handler must be sure that the dialog it was given is the
    // first-password one.
    auto& dialog = static_cast<FirstPasswordDialog&>(d);
    dialog.password_field()->setText(password);
    dialog.repeat_field()->setText(repeat);
    dialog.save_button()->click();
}

// Asks the store directly, without the window, so the tests see which password the database
// accepts.
bool signs_in(DB& db, const QString& login, const QString& password) { return bool(check_login(db, login, password)); }

}  // namespace

// A single dialog takes three refused passwords and then a good one, all while the Return key
// press on the login window is still being handled.
TEST(Login, TheBuiltInFirstPasswordIsReplacedBeforeTheWindowLetsTheUserIn) {
    TestDb t;
    const InstallSettings settings = InstallSettings::from_build();
    const QString first = settings.initial_admin_password;
    FakePrompter prompter;
    Login login(t.db(), prompter, settings);
    login.show();
    prompter.dialog_handlers = {[&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Zentaro CRM");
        auto& dialog = static_cast<FirstPasswordDialog&>(d);
        EXPECT_EQ(dialog.password_field()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog.repeat_field()->echoMode(), QLineEdit::Password);
        // Each of these three pairs breaks one rule: five characters where six are needed, a
        // repeat that differs by its final "!", and the built-in password again. The warnings are
        // compared below in this same order.
        answer(d, "12345", "12345");
        answer(d, "Новый пароль", "Новый пароль!");
        answer(d, first, first);
        EXPECT_TRUE(d.isVisible()) << "a refused password keeps the question open";
        // Filled in by hand instead of through answer(), because this time Return in the repeat
        // field has to do the saving, not the button.
        dialog.password_field()->setText("Свой пароль 1");
        dialog.repeat_field()->setText("Свой пароль 1");
        press_key(dialog.repeat_field(), Qt::Key_Return);
    }};
    type_text(login.password_field(), first);
    press_key(login.password_field(), Qt::Key_Return);

    // The refusals did not reopen the dialog: three warnings, but one dialog run.
    EXPECT_EQ(prompter.dialogs_run, 1);
    EXPECT_EQ(prompter.texts(FakePrompter::Kind::Warning),
              QStringList({"Пароль должен содержать минимум 6 символов.", "Пароли не совпадают.",
                           "Новый пароль должен отличаться от пароля первого входа."}));
    ASSERT_TRUE(login.signed_in());
    EXPECT_EQ(login.signed_in()->text(u"username"), "admin");
    // A record read before the change would still carry the old salt and hash and fail here, so
    // the window has to hand on the row as stored after saving.
    EXPECT_TRUE(verify_password("Свой пароль 1", login.signed_in()->text(u"password_salt"),
                                login.signed_in()->text(u"password_hash")))
        << "the user record handed on is the row as it is now";
    EXPECT_TRUE(signs_in(t.db(), "admin", "Свой пароль 1"));
    EXPECT_FALSE(signs_in(t.db(), "admin", first));
}

// Tries both ways out of the dialog, one per attempt, and checks that neither signs the user in
// nor touches the stored password.
TEST(Login, GivingUpTheNewPasswordSignsNobodyIn) {
    TestDb t;
    const InstallSettings settings = InstallSettings::from_build();
    FakePrompter prompter;
    Login login(t.db(), prompter, settings);
    login.show();
    // Handlers are used one per dialog in list order: Escape answers the first attempt, the cancel
    // button the second.
    prompter.dialog_handlers = {[](QDialog& d) { press_key(&d, Qt::Key_Escape); },
                                [](QDialog& d) {
                                    auto& dialog = static_cast<FirstPasswordDialog&>(d);
                                    // The pair is acceptable in itself, so a dialog that saved on
                                    // cancel would be caught by the database check at the end.
                                    dialog.password_field()->setText("Свой пароль 1");
                                    dialog.repeat_field()->setText("Свой пароль 1");
                                    find_button(&d, "Отмена")->click();
                                }};
    login.password_field()->setText(settings.initial_admin_password);
    login.login();
    EXPECT_FALSE(login.signed_in()) << "Escape";
    EXPECT_TRUE(login.isVisible());
    // Nothing is typed again: the password is still in its field, and the button alone starts a
    // second attempt.
    find_button(&login, "Войти")->click();
    EXPECT_FALSE(login.signed_in()) << "Отмена";
    EXPECT_EQ(prompter.dialogs_run, 2) << "asked again at the next try";
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(signs_in(t.db(), "admin", settings.initial_admin_password)) << "nothing was changed";
}

TEST(Login, WhoIsAskedForANewPassword) {
    TestDb t;
    InstallSettings settings = InstallSettings::from_build();
    // Any account still on the built-in password is asked, not only the first administrator.
    const UserRecord ivan = make_user(t.db(), "master", "ivan");
    // Writes the built-in password into ivan's row under its own salt and hash, which puts a
    // second account in the same position as the administrator.
    const auto [salt, digest] = hash_password(settings.initial_admin_password);
    t->exec("UPDATE users SET password_salt = ?, password_hash = ? WHERE id = ?", {salt, digest, ivan.integer(u"id")});
    const struct {
        const char* login;
        bool demo;
        bool asked;
    } cases[] = {{"admin", false, true}, {"ivan", false, true}, {"admin", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + (c.demo ? " in a demo" : ""));
        // Removes any mark first, so a case depends on its own demo flag and not on the case
        // before it.
        t->exec("DELETE FROM settings WHERE key = ?", {DEMO_MARK_KEY});
        if (c.demo) t->exec("INSERT INTO settings(key, value) VALUES(?, '1')", {DEMO_MARK_KEY});
        // A new prompter for each case starts dialogs_run from zero. It has no handler, so a
        // dialog that opens goes unanswered and leaves nobody signed in, which is why signed_in()
        // is expected to be the opposite of asked.
        FakePrompter prompter;
        Login login(t.db(), prompter, settings);
        login.login_field()->setText(c.login);
        login.password_field()->setText(settings.initial_admin_password);
        login.login();
        EXPECT_EQ(prompter.dialogs_run, int(c.asked));
        EXPECT_EQ(bool(login.signed_in()), !c.asked);
    }
    // An account whose password is another is never asked.
    FakePrompter prompter;
    make_user(t.db(), "manager", "olga");
    Login login(t.db(), prompter, settings);
    login.login_field()->setText("olga");
    login.password_field()->setText(TEST_PASSWORD);
    login.login();
    EXPECT_EQ(prompter.dialogs_run, 0);
    EXPECT_TRUE(login.signed_in());
}

// Several windows are opened in turn over one directory; what one stores at sign-in, the next has
// to propose.
TEST(Login, ProposesTheLastLoginSignedInOnThisComputer) {
    TestDb t;
    make_user(t.db(), "master", "ivan");
    FakePrompter prompter;
    const QString file = QDir(t.dir()).filePath(QStringLiteral("last_login"));
    {
        Login first(t.db(), prompter, InstallSettings::from_build(), t.dir());
        EXPECT_EQ(first.login_field()->text(), "admin") << "the first start";
        // The spaces are deliberate: the sign-in must still succeed, and the next window must
        // propose the bare "ivan".
        first.login_field()->setText(QStringLiteral(" ivan "));
        first.password_field()->setText(TEST_PASSWORD);
        first.enter_button()->click();
        ASSERT_TRUE(first.signed_in());
    }
    // Picks group read, group write and other read out of the file's mode and expects none of them
    // set; the owner's bits are not compared.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup),
              QFile::Permissions());
    Login next(t.db(), prompter, InstallSettings::from_build(), t.dir());
    EXPECT_EQ(next.login_field()->text(), "ivan");

    // A wrong password remembers nothing; a file that holds nothing usable proposes "admin".
    next.password_field()->setText(QStringLiteral("wrong"));
    // The failed attempt uses a name other than the remembered one, so storing it by mistake would
    // change the next proposal from "ivan" to "admin".
    next.login_field()->setText(QStringLiteral("admin"));
    next.enter_button()->click();
    EXPECT_EQ(Login(t.db(), prompter, InstallSettings::from_build(), t.dir()).login_field()->text(), "ivan");
    // Among the unusable contents are blank lines, a name of 65 characters and a name with a tab
    // inside; each must fall back to "admin" and not reach the field.
    for (const QByteArray& stored : {QByteArray(""), QByteArray("\n \n"), QByteArray(65, 'a'), QByteArray("a\tb")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(stored);
        // Closing flushes the bytes to disk before the next window reads the file.
        f.close();
        EXPECT_EQ(Login(t.db(), prompter, InstallSettings::from_build(), t.dir()).login_field()->text(), "admin")
            << stored.toStdString();
    }
}
