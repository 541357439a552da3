/*
 * Signs a user in and hands the user's record to the caller of run(). The button and Enter in the
 * password field both lead to login(), which checks the pair, has a built-in first password
 * replaced, remembers the login and only then sets `user_` and accepts. Each earlier way out
 * leaves `user_` empty and the window open for another try.
 */
#include "app/login_window.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/first_password_dialog.h"
#include "common/app_info.h"
#include "common/last_login.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "kit/logo.h"
#include "kit/style.h"
#include "kit/ui_guard.h"
#include "store/db.h"
#include "store/sign_in.h"

// The database and the prompter are held by reference and must outlive the window; the settings
// and the folder name are copied.
Login::Login(DB& db, Prompter& prompter, const InstallSettings& settings, const QString& data_dir, QWidget* parent)
    : QDialog(parent), db_(db), prompter_(prompter), settings_(settings), data_dir_(data_dir) {
    setWindowTitle(APP_NAME);
    setWindowIcon(QIcon(resource_path(QStringLiteral("assets/logo.ico"))));
    setFixedSize(460, 520);
    setObjectName(QStringLiteral("loginWindow"));
    setStyleSheet(QStringLiteral(
        "QDialog#loginWindow { background: #EEF7FC; }"
        "QFrame#loginCard { background: white; border: 1px solid #E8ECF3; border-radius: 28px; }"
        "QLineEdit#loginInput { background: white; border: 1px solid #DDE2EA; border-radius: 14px; padding: 0 14px;"
        " color: #171A21; font-size: 12pt; }"
        "QLineEdit#loginInput:focus { border: 1px solid #087FC4; }"
        "QPushButton#loginButton { background: #087FC4; color: white; border: none; border-radius: 14px;"
        " font-weight: bold; font-size: 13pt; }"
        "QPushButton#loginButton:hover { background: #066AA5; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(42, 42, 42, 42);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("loginCard"));
    outer->addWidget(card);

    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(30, 38, 30, 0);
    col->setSpacing(0);

    QWidget* logo = logo_or_badge(card, 64, 58, 19, 24);
    col->addWidget(logo, 0, Qt::AlignHCenter);
    col->addSpacing(12);

    auto* title = new QLabel(APP_NAME, card);
    title->setFont(style::font(26, true));
    title->setStyleSheet(QStringLiteral("color: #171A21; background: transparent; border: none;"));
    col->addWidget(title, 0, Qt::AlignHCenter);
    col->addSpacing(4);

    auto* subtitle = new QLabel(QStringLiteral("Управление сервисным центром"), card);
    subtitle->setFont(style::font(12));
    subtitle->setStyleSheet(QStringLiteral("color: #7C8493; background: transparent; border: none;"));
    col->addWidget(subtitle, 0, Qt::AlignHCenter);
    col->addSpacing(28 + 7);

    login_ = new QLineEdit(card);
    // Both entry fields carry this object name, so one pair of style rules serves the two.
    login_->setObjectName(QStringLiteral("loginInput"));
    login_->setPlaceholderText(QStringLiteral("Логин"));
    login_->setFixedHeight(48);
    login_->setText(last_login::proposed(data_dir_));
    col->addWidget(login_);
    col->addSpacing(14);

    password_ = new QLineEdit(card);
    password_->setObjectName(QStringLiteral("loginInput"));
    password_->setPlaceholderText(QStringLiteral("Пароль"));
    password_->setFixedHeight(48);
    password_->setEchoMode(QLineEdit::Password);
    col->addWidget(password_);
    col->addSpacing(7 + 18);

    enter_ = new QPushButton(QStringLiteral("Войти"), card);
    enter_->setObjectName(QStringLiteral("loginButton"));
    enter_->setFixedHeight(48);
    enter_->setCursor(Qt::PointingHandCursor);
    // A push button in a QDialog is auto-default unless told otherwise, and Enter in the login
    // field could then press it.
    enter_->setAutoDefault(false);
    enter_->setDefault(false);
    col->addWidget(enter_);
    col->addSpacing(10);

    auto* hint = new QLabel(QStringLiteral("Первый вход: admin"), card);
    hint->setFont(style::font(10));
    hint->setStyleSheet(QStringLiteral("color: #A0A6B2; background: transparent; border: none;"));
    col->addWidget(hint, 0, Qt::AlignHCenter);
    col->addStretch(1);

    connect(enter_, &QPushButton::clicked, this, [this] { run_guarded([this] { login(); }); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { run_guarded([this] { login(); }); });
    // The login field is already filled with a proposal, so typing starts at the password.
    password_->setFocus();
}

void Login::keyPressEvent(QKeyEvent* event) {
    // Enter in the login field does nothing; Enter in the password field signs in (above).
    // Escape does nothing either: closing this window ends the program, which only the
    // window's close button should do.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        // A line edit lets Enter travel on to the dialog after raising returnPressed. Accepting
        // the key here keeps it from QDialog, which would press a default button on Enter and
        // reject on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The order matters: the password check comes first, then the replacement, and nothing is
// remembered or published until both have succeeded.
void Login::login() {
    auto user = check_login(db_, login_->text(), password_->text());
    if (!user) {
        prompter_.error(QStringLiteral("Неверный логин или пароль."));
        return;
    }
    // Judged by the password as typed, so this has to run before the field is cleared below.
    if (must_replace_password(db_, password_->text(), settings_)) {
        // When the new password is given up, the typed login and password stay in their fields and
        // nobody is signed in.
        if (!ask_new_password(*user)) return;
        // The row as it is now, with the new digest.
        user = db_.one("SELECT * FROM users WHERE id = ?", {user->integer(u"id")});
        // The row may no longer be there on the second read; then the window stays open with
        // nobody signed in.
        if (!user) return;
        password_->clear();
    }
    // Has to precede the move below, which empties `user`.
    last_login::remember(data_dir_, user->text(u"username"));
    user_ = std::move(user);
    accept();
}

// The answer comes from the dialog's result: it accepts only after replace_first_password has
// returned no refusal. Refusals appear as warnings while the dialog stays open, so false means the
// user gave up.
bool Login::ask_new_password(const UserRecord& user) {
    const qint64 id = user.integer(u"id");
    // The dialog lives on the stack, and its callbacks use `this` and the copied id only while
    // exec_dialog runs.
    FirstPasswordDialog dialog(
        [this, id](const QString& password, const QString& repeat) {
            return replace_first_password(db_, id, password, repeat, settings_);
        },
        [this](const QString& text) { prompter_.warning(text); }, this);
    return prompter_.exec_dialog(dialog) == QDialog::Accepted;
}

std::optional<UserRecord> Login::run() {
    // Cleared first so that a window closed without signing in cannot return the user of an
    // earlier run.
    user_.reset();
    // The result code is not needed: `user_` is set just before accept(), so it alone tells
    // whether someone signed in.
    exec();
    return user_;
}
