#pragma once
#include <QDialog>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

// Asked at a sign-in with the installation's built-in first password: the new password, typed
// twice. "Сохранить пароль" (or Enter in the second field) hands both to `on_save`, which
// stores them and accepts, or returns the warning to show while the dialog stays open.
// Escape and "Отмена" reject it: then nobody is signed in.
class FirstPasswordDialog : public QDialog {
    Q_OBJECT
public:
    using Save = std::function<std::optional<QString>(const QString& password, const QString& repeat)>;
    using Warn = std::function<void(const QString& text)>;

    FirstPasswordDialog(Save on_save, Warn warn, QWidget* parent = nullptr);

    QLineEdit* password_field() const { return password_; }
    QLineEdit* repeat_field() const { return repeat_; }
    QPushButton* save_button() const { return save_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void save();

    Save on_save_;
    Warn warn_;
    QLineEdit* password_;
    QLineEdit* repeat_;
    QPushButton* save_;
};
