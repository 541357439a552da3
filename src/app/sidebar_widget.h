#pragma once
// The dark column at the left of the main window: the logo and name, one entry per page and the
// card of the signed-in user with his figures.
#include <QFrame>
#include <QList>
#include <functional>

struct AppContext;
class QLabel;
class QPushButton;
class QVBoxLayout;

class SidebarWidget : public QFrame {
public:
    // `sign_out` runs when "Сменить пользователя" in the user card is pressed.
    SidebarWidget(const AppContext& ctx, std::function<void()> sign_out, QWidget* parent);

    // Adds an entry (icon, two spaces, label) below the existing ones.
    QPushButton* add_entry(const QString& icon, const QString& text);
    // Marks `chosen` as the page on screen (none when null).
    void select(const QPushButton* chosen);
    // Reads the card's figures again.
    void refresh_stats();

private:
    QWidget* build_logo_row();
    QWidget* build_user_card(const AppContext& ctx, std::function<void()> sign_out);

    const AppContext& ctx_;
    QVBoxLayout* nav_layout_ = nullptr;
    QLabel* user_stats_ = nullptr;
    QList<QPushButton*> entries_;
};
