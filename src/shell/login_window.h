#pragma once
#include <QDialog>
#include <optional>

#include "store/row.h"

class DB;
class Prompter;
class QLineEdit;
class QPushButton;

class Login : public QDialog {
    Q_OBJECT
public:
    Login(DB& db, Prompter& prompter, QWidget* parent = nullptr);
    // Shows the window; the signed-in user, or nothing when it was closed without signing in.
    std::optional<UserRecord> run();
    // The check behind "Войти" and Enter in the password field.
    void login();

    QLineEdit* login_field() const { return login_; }
    QLineEdit* password_field() const { return password_; }
    QPushButton* enter_button() const { return enter_; }
    const std::optional<UserRecord>& signed_in() const { return user_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DB& db_;
    Prompter& prompter_;
    QLineEdit* login_;
    QLineEdit* password_;
    QPushButton* enter_;
    std::optional<UserRecord> user_;
};
