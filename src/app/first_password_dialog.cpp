/*
 * Shows a modal form for a new password and leaves every decision about it to the caller. Both
 * typed texts go to `on_save_`; its answer either closes the dialog as accepted or is shown
 * through `warn_`, after which the user can try again. The dialog itself checks neither length nor
 * equality.
 */
#include "app/first_password_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/app_info.h"
#include "kit/style.h"
#include "kit/ui_guard.h"

namespace {

// The echo mode hides what is typed, and the object name lets the two otherwise similar fields be
// told apart.
QLineEdit* password_entry(QWidget* parent, const QString& placeholder, const char* name) {
    QLineEdit* e = style::toolbar_entry(parent, placeholder);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    return e;
}

}  // namespace

FirstPasswordDialog::FirstPasswordDialog(Save on_save, Warn warn, QWidget* parent)
    : QDialog(parent), on_save_(std::move(on_save)), warn_(std::move(warn)) {
    setWindowTitle(APP_NAME);
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));

    auto* col = new QVBoxLayout(this);
    // Of one size: the window manager then offers no resizing.
    col->setSizeConstraint(QLayout::SetFixedSize);
    col->setContentsMargins(22, 18, 22, 18);
    col->setSpacing(10);
    QLabel* title = style::plain_label(QStringLiteral("Смена пароля первого входа"), this);
    title->setFont(style::font(13, true));
    title->setStyleSheet(QStringLiteral("color: #171A21;"));
    col->addWidget(title);
    QLabel* hint = style::plain_label(QStringLiteral("Вход выполнен с паролем, заданным при установке программы. "
                                                     "Задайте свой пароль — не короче 6 символов."),
                                      this);
    hint->setWordWrap(true);
    // A wrapping label needs a set width here, since the dialog takes its fixed size from its
    // contents.
    hint->setFixedWidth(376);
    hint->setStyleSheet(QStringLiteral("color: #394150;"));
    col->addWidget(hint);
    password_ = password_entry(this, QStringLiteral("Новый пароль"), "newPassword");
    repeat_ = password_entry(this, QStringLiteral("Повторите пароль"), "repeatPassword");
    col->addWidget(password_);
    col->addWidget(repeat_);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    save_ = style::button(
        this, QStringLiteral("Сохранить пароль"), [this] { save(); }, true);
    row->addWidget(save_);
    row->addWidget(style::button(this, QStringLiteral("Отмена"), [this] { reject(); }));
    row->addStretch(1);
    col->addSpacing(4);
    col->addLayout(row);

    // Enter in the first field moves on; in the second it saves.
    connect(password_, &QLineEdit::returnPressed, repeat_, qOverload<>(&QWidget::setFocus));
    // The move to the second field cannot fail and is connected directly; saving runs the caller's
    // code, so it goes through run_guarded.
    connect(repeat_, &QLineEdit::returnPressed, this, [this] { run_guarded([this] { save(); }); });
}

// Puts the cursor in the first field at each showing, also when the dialog is shown again.
void FirstPasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    password_->setFocus();
}

// An empty optional means the password was stored. On a refusal both fields keep their text, so
// the user can correct it instead of typing it all again.
void FirstPasswordDialog::save() {
    const std::optional<QString> refusal = on_save_(password_->text(), repeat_->text());
    if (!refusal) {
        accept();
        return;
    }
    warn_(*refusal);
}
