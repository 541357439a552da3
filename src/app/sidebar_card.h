#pragma once
#include <functional>

class QPushButton;
class QWidget;

// "Сменить пользователя" in the sidebar's user card: a light outlined button on the dark card.
QPushButton* sign_out_button(QWidget* card, std::function<void()> sign_out);
