#pragma once
#include <QDialog>
#include <optional>

#include "common/install_settings.h"
#include "store/row.h"

class DB;
class Prompter;
class QLineEdit;
class QPushButton;

class Login : public QDialog {
    Q_OBJECT
public:
    // `settings` names the installation's built-in first password, which a sign-in with it
    // must replace before the window lets the user in. The login field proposes the login last
    // signed in, remembered in `data_dir` (none given: "admin", and nothing is remembered).
    Login(DB& db, Prompter& prompter, const InstallSettings& settings, const QString& data_dir = {},
          QWidget* parent = nullptr);
    // Shows the window; the signed-in user, or nothing when it was closed without signing in.
    std::optional<UserRecord> run();
    // The check behind "Войти" and Enter in the password field. A right password that is still
    // the built-in one asks for a new one first (FirstPasswordDialog, through the Prompter);
    // given up, nobody is signed in and the window stays.
    void login();

    QLineEdit* login_field() const { return login_; }
    QLineEdit* password_field() const { return password_; }
    QPushButton* enter_button() const { return enter_; }
    const std::optional<UserRecord>& signed_in() const { return user_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool ask_new_password(const UserRecord& user);

    DB& db_;
    Prompter& prompter_;
    InstallSettings settings_;
    QString data_dir_;
    QLineEdit* login_;
    QLineEdit* password_;
    QPushButton* enter_;
    std::optional<UserRecord> user_;
};
