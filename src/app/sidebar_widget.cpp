/*
 * Lays out a fixed-width column of three parts: a logo row, a stretching area of page buttons and
 * a user card at the bottom. The constructor leaves the button area empty and the figures blank;
 * the owner then calls add_entry for each page, select to recolour the buttons and refresh_stats
 * to fill in the figures. The context is held by reference and read again on each refresh, so it
 * must outlive the widget.
 */
#include "app/sidebar_widget.h"

#include "app/sidebar_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/sidebar_stats.h"
#include "common/app_context.h"
#include "common/app_info.h"
#include "kit/logo.h"
#include "kit/style.h"

namespace {

// The returned sheet replaces a button's previous one whole, so nothing of the old state has to be
// undone. The selected form has no hover rule and keeps its colour under the mouse.
QString nav_style(bool selected) {
    return selected ? QStringLiteral(
                          "QPushButton { background: #087FC4; color: white; border: none; border-radius: 11px;"
                          " text-align: left; padding-left: 14px; }")
                    : QStringLiteral(
                          "QPushButton { background: transparent; color: #CDD2DC; border: none;"
                          " border-radius: 11px; text-align: left; padding-left: 14px; }"
                          "QPushButton:hover { background: #1467A8; }");
}

}  // namespace

SidebarWidget::SidebarWidget(const AppContext& ctx, std::function<void()> sign_out, QWidget* parent)
    : QFrame(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(238);
    // The selector names the object, so this background does not spread to child frames such as
    // the user card.
    setStyleSheet(QStringLiteral("QFrame#sidebar { background: #082B52; border: none; }"));
    auto* side = new QVBoxLayout(this);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    side->addWidget(build_logo_row());

    auto* nav_area = new QWidget(this);
    nav_layout_ = new QVBoxLayout(nav_area);
    nav_layout_->setContentsMargins(12, 0, 12, 0);
    nav_layout_->setSpacing(6);
    // This stretch must stay the last item: it takes the spare height and so keeps the entries
    // together at the top.
    nav_layout_->addStretch(1);
    side->addWidget(nav_area, 1);

    side->addWidget(build_user_card(ctx, std::move(sign_out)));
}

QWidget* SidebarWidget::build_logo_row() {
    auto* logo_row = new QWidget(this);
    auto* lr = new QHBoxLayout(logo_row);
    lr->setContentsMargins(18, 24, 18, 26);
    lr->setSpacing(11);
    lr->addWidget(logo_or_badge(logo_row, 46, 44, 14, 19));
    auto* brand = new QLabel(APP_NAME, logo_row);
    brand->setFont(style::font(16, true));
    brand->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    lr->addWidget(brand);
    lr->addStretch(1);
    return logo_row;
}

QWidget* SidebarWidget::build_user_card(const AppContext& ctx, std::function<void()> sign_out) {
    auto* card_holder = new QWidget(this);
    auto* ch = new QVBoxLayout(card_holder);
    ch->setContentsMargins(12, 14, 12, 14);
    auto* card = new QFrame(card_holder);
    card->setObjectName(QStringLiteral("userCard"));
    card->setStyleSheet(
        QStringLiteral("QFrame#userCard { background: #0D3D70; border-radius: 18px; }"
                       "QLabel { color: white; background: transparent; }"));
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(14, 11, 14, 12);
    cl->setSpacing(0);
    // The card keeps the sidebar's width: its lines wrap instead of being cut.
    auto* name = style::plain_label(ctx.user.text(u"full_name"), card);
    name->setFont(style::font(11, true));
    name->setWordWrap(true);
    cl->addWidget(name);
    cl->addSpacing(2);
    auto* role = style::plain_label(ctx.role() + QStringLiteral(" · ") + ctx.user.text(u"username"), card);
    role->setFont(style::font(9));
    role->setWordWrap(true);
    cl->addWidget(role);
    cl->addSpacing(7);
    // Stays empty until the first refresh_stats; the name and role above are set once and are not
    // touched by it.
    user_stats_ = style::plain_label(QString(), card);
    user_stats_->setObjectName(QStringLiteral("userStats"));
    user_stats_->setFont(style::font(10, true));
    user_stats_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    user_stats_->setWordWrap(true);
    cl->addWidget(user_stats_);
    cl->addSpacing(10);
    cl->addWidget(sign_out_button(card, std::move(sign_out)));
    ch->addWidget(card);
    return card_holder;
}

QPushButton* SidebarWidget::add_entry(const QString& icon, const QString& text) {
    auto* b = new QPushButton(icon + QStringLiteral("  ") + text);
    // Low enough that ten entries and the user card with its button fit a window maximised on
    // a 1280 x 720 screen.
    b->setFixedHeight(36);
    b->setFont(style::font(11, true));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(nav_style(false));
    // count() includes the trailing stretch: with two entries it is 3, so the new button goes in
    // at index 2, after both and before the stretch. The layout also gives the button its parent.
    nav_layout_->insertWidget(nav_layout_->count() - 1, b);
    entries_.append(b);
    return b;
}

void SidebarWidget::select(const QPushButton* chosen) {
    // Restyling each entry clears the earlier choice without having to remember it.
    for (QPushButton* b : entries_) b->setStyleSheet(nav_style(b == chosen));
}

void SidebarWidget::refresh_stats() {
    // A line too long for the card wraps before the figure; the figure and its currency stay
    // together.
    QStringList lines = sidebar_stats_text(ctx_).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        if (colon < 0) continue;
        QString figure = line.mid(colon + 2);
        // Just the part after the first ": " gets no-break spaces. In "Зарплата на балансе: 5 ₽"
        // the colon is at 19, so left(21) keeps its ordinary spaces and may wrap, while "5 ₽"
        // cannot be split.
        figure.replace(QLatin1Char(' '), QChar(0x00A0));
        line = line.left(colon + 2) + figure;
    }
    user_stats_->setText(lines.join(QLatin1Char('\n')));
}
