/*
 * Drives the sign-in window with typed text, key presses and a button click, while a fake prompter
 * records the messages. The first test is one continuous session: its later steps rely on the
 * texts left in the fields by earlier ones.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "shell/login_window.h"
#include "support/fake_prompter.h"
#include "support/test_db.h"
#include "support/ui_harness.h"

TEST(Login, WindowSignsInOrAnswersWithOneError) {
    TestDb t;
    make_user(t.db(), "master", "ivan");
    FakePrompter prompter;
    Login login(t.db(), prompter);
    EXPECT_EQ(login.login_field()->text(), "admin");
    EXPECT_EQ(login.password_field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login.size(), QSize(460, 520));
    login.show();

    login.login_field()->setText("ivan");
    type_text(login.password_field(), "wrong");
    login.enter_button()->click();
    EXPECT_EQ(prompter.texts(FakePrompter::Kind::Error), QStringList({"Неверный логин или пароль."}));
    EXPECT_TRUE(login.isVisible());
    EXPECT_EQ(login.login_field()->text(), "ivan") << "fields stay as typed";
    EXPECT_EQ(login.password_field()->text(), "wrong");

    login.password_field()->setText(TEST_PASSWORD);
    // The right password is already in place, so only the field that receives the key decides the
    // outcome.
    press_key(login.login_field(), Qt::Key_Return);
    EXPECT_FALSE(login.signed_in()) << "Enter in the login field does nothing";
    press_key(login.password_field(), Qt::Key_Escape);
    EXPECT_TRUE(login.isVisible()) << "Escape does not close the window (that would end the program)";
    press_key(login.password_field(), Qt::Key_Return);
    ASSERT_TRUE(login.signed_in());
    EXPECT_EQ(login.signed_in()->text(u"username"), "ivan");
    // Still the one message from the wrong password: neither the ignored keys nor the successful
    // sign-in added another.
    EXPECT_EQ(prompter.messages.size(), 1u);
}

TEST(Login, ClosingWithoutSigningInGivesNothing) {
    TestDb t;
    FakePrompter prompter;
    Login login(t.db(), prompter);
    // A zero timer fires once an event loop runs, so the rejection arrives while run() is waiting.
    QTimer::singleShot(0, &login, [&] { login.reject(); });
    EXPECT_FALSE(login.run());
}
