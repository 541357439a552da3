/*
 * Builds one styled push button inside the given card and forwards its clicks to the caller's
 * callback.
 */
#include "app/sidebar_card.h"

#include <QPushButton>

#include "kit/style.h"
#include "kit/ui_guard.h"

QPushButton* sign_out_button(QWidget* card, std::function<void()> sign_out) {
    auto* b = new QPushButton(QStringLiteral("Сменить пользователя"), card);
    b->setObjectName(QStringLiteral("signOutButton"));
    b->setFixedHeight(30);
    b->setFont(style::font(10, true));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    b->setStyleSheet(
        QStringLiteral("QPushButton#signOutButton { background: transparent; color: white;"
                       " border: 1px solid #4F7FB0; border-radius: 10px; padding: 0 10px; }"
                       "QPushButton#signOutButton:hover { background: #1467A8; }"));
    // The callback moves into the lambda, so the caller need not keep it; with b as context, the
    // connection ends together with the button.
    QObject::connect(b, &QPushButton::clicked, b, [sign_out = std::move(sign_out)] { run_guarded(sign_out); });
    return b;
}
