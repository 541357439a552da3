/*
 * Builds the page once, in the constructor, and afterwards only refills it. A refresh computes one
 * DashboardFigures from the database, the clock and the period text, and show_figures spreads it
 * over the cards, summary, waiting orders and charts. Every widget that show_figures writes to
 * must therefore exist before the first refresh. The actions that open existing orders check the
 * repairs.view right at the click and warn through the prompter when it is missing.
 */
#include "app/dashboard_page.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "app/dashboard_charts_widget.h"
#include "common/app_context.h"
#include "kit/key_shortcuts.h"
#include "kit/navigation.h"
#include "kit/style.h"
#include "kit/ui_guard.h"
#include "orders/repair_editor_page.h"

namespace {

// The selectors go by object name, so the names set in build_cards and show_figures must stay
// equal to these. Equal minimum and maximum heights keep a waiting button at one height whatever
// its text.
const char* PAGE_STYLE = R"QSS(
QWidget#dashboardBody { background: transparent; }
QFrame#dashboardCard { background: white; border: 1px solid #D6EAF4; border-radius: 18px; }
QFrame#dashboardCard QLabel { background: transparent; border: none; }
QPushButton#waitingOrder { background: #FFF4EA; color: #B45F14; border: 1px solid #F6D3B0; border-radius: 10px;
    min-height: 28px; max-height: 28px; padding: 0 10px; font-weight: bold; }
QPushButton#waitingOrder:hover { background: #FDE6D0; }
)QSS";

// The label's own sheet holds nothing but the colour, for example "color: #082B52;", so the size
// and weight come from setFont.
QLabel* coloured_label(const QString& text, QWidget* parent, double points, bool bold, const char* colour) {
    QLabel* l = style::plain_label(text, parent);
    l->setFont(style::font(points, bold));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return l;
}

}  // namespace

DashboardPage::DashboardPage(AppContext& ctx, Navigation& nav, QWidget* parent)
    : QWidget(parent), ctx_(ctx), nav_(nav) {
    build_analytics();
}

void DashboardPage::build_analytics() {
    QWidget* body =
        style::scrolling_body(this, {24, 20, 24, 20}, QStringLiteral("dashboardBody"), QString::fromUtf8(PAGE_STYLE));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    col->addWidget(coloured_label(QStringLiteral("Dashboard"), body, 28, true, "#082B52"));
    col->addSpacing(2);
    col->addWidget(
        coloured_label(QStringLiteral("Краткая сводка по работе сервисного центра"), body, 12, false, "#5E7890"));
    col->addSpacing(18);

    col->addLayout(build_period_filter(body));
    col->addSpacing(12);
    col->addLayout(build_cards(body));

    // Starts empty, like the waiting label below; show_figures supplies the text of both.
    summary_ = coloured_label(QString(), body, 14, false, "#24415C");
    summary_->setObjectName(QStringLiteral("dashboardSummary"));
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addSpacing(22);
    col->addWidget(summary_);

    // Devices ready but not collected: a reminder with the oldest tickets, each opening its order.
    waiting_ = coloured_label(QString(), body, 12, true, "#B45F14");
    waiting_->setObjectName(QStringLiteral("dashboardWaiting"));
    col->addSpacing(14);
    // The rest of them in the order list, beside the count: five tickets fill the narrowest row.
    auto* heading = new QHBoxLayout();
    heading->setSpacing(12);
    heading->addWidget(waiting_);
    show_all_ = style::button(body, QStringLiteral("Показать все"), [this] { show_waiting_orders(); });
    heading->addWidget(show_all_);
    heading->addStretch(1);
    col->addLayout(heading);
    waiting_row_ = new QWidget(body);
    waiting_buttons_ = new QHBoxLayout(waiting_row_);
    waiting_buttons_->setContentsMargins(0, 6, 0, 0);
    waiting_buttons_->setSpacing(8);
    // This stretch must stay the last item of the row: show_figures inserts the buttons in front
    // of it, which keeps them packed to the left.
    waiting_buttons_->addStretch(1);
    col->addWidget(waiting_row_);

    charts_ = new DashboardChartsWidget(body);
    col->addSpacing(18);
    col->addWidget(charts_);
    col->addSpacing(22);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    QPushButton* new_order = style::button(
        body, QStringLiteral("+ Новый заказ"), [this] { nav_.new_repair(); }, true);
    keys::press_on(new_order, QKeySequence::New);
    actions->addWidget(new_order);
    actions->addWidget(style::button(body, QStringLiteral("Открыть заказы"), [this] { open_repairs(); }));
    actions->addStretch(1);
    col->addLayout(actions);

    col->addSpacing(18);
    QPushButton* refresh = style::button(body, QStringLiteral("Обновить Dashboard"), [this] { refresh_analytics(); });
    keys::name_in_tooltip(refresh, Qt::Key_F5);  // the main window's F5
    col->addWidget(refresh, 0, Qt::AlignLeft);
    col->addSpacing(18);
    col->addWidget(style::button(
                       body, QStringLiteral("Официальный сайт Zentaro CRM"), [this] { open_site(); }, true),
                   0, Qt::AlignLeft);
    col->addStretch(1);

    // Has to come last: show_figures uses the labels, the button row, "Показать все" and the
    // charts without checking them for null.
    refresh_analytics();
}

// The returned layout has no parent yet; addLayout in build_analytics takes ownership of it. The
// widgets are children of `body` from the start.
QLayout* DashboardPage::build_period_filter(QWidget* body) {
    auto* filter = new QHBoxLayout();
    filter->setSpacing(8);
    QLabel* period_label = style::plain_label(QStringLiteral("Период:"), body);
    period_label->setStyleSheet(QStringLiteral("color: #49657A;"));
    filter->addWidget(period_label);
    period_ = new QComboBox(body);
    period_->setEditable(true);
    // A typed text stays as typed: the box neither completes it nor adds it to its list.
    period_->setInsertPolicy(QComboBox::NoInsert);
    period_->setCompleter(nullptr);
    period_->addItems(DASHBOARD_PERIODS);
    // indexOf gives -1 for a text that is not in the list, which would leave the box with no
    // period selected, so the start period has to be one of DASHBOARD_PERIODS.
    period_->setCurrentIndex(int(DASHBOARD_PERIODS.indexOf(DASHBOARD_START_PERIOD)));
    period_->setFixedSize(150, 36);
    filter->addWidget(period_);
    filter->addStretch(1);
    // `activated` comes from the user's choice and not from setCurrentIndex above, so no refresh
    // runs while the page is still half built. Choosing the current period again refreshes too.
    connect(period_, &QComboBox::activated, this, [this] { refresh_analytics(); });
    // With NoInsert a typed text that matches no entry raises no `activated`, so Enter has to be
    // connected separately.
    connect(period_->lineEdit(), &QLineEdit::returnPressed, this, [this] { refresh_analytics(); });
    return filter;
}

QLayout* DashboardPage::build_cards(QWidget* body) {
    // Five columns of equal weight; 8 px between a card and its neighbours' gap on either side.
    auto* cards = new QHBoxLayout();
    cards->setContentsMargins(0, 0, 8, 0);
    cards->setSpacing(16);
    // Default-constructed figures supply the captions, colours and first values, so the cards can
    // be laid out before anything is computed. Later refreshes replace the value texts alone, by
    // position: cards() must keep its order, and a caption or colour that depended on the figures
    // would stay as built here.
    for (const DashboardCard& c : DashboardFigures{}.cards()) {
        auto* card = new QFrame(body);
        card->setObjectName(QStringLiteral("dashboardCard"));
        auto* cl = new QVBoxLayout(card);
        cl->setContentsMargins(14, 13, 14, 13);
        cl->setSpacing(2);
        QLabel* caption = style::plain_label(c.label, card);
        caption->setFont(style::font(11));
        caption->setStyleSheet(QStringLiteral("color: #648096;"));
        QLabel* value = style::plain_label(c.value, card);
        value->setFont(style::font(21, true));
        value->setStyleSheet(QStringLiteral("color: %1;").arg(c.colour));
        cl->addWidget(caption);
        cl->addWidget(value);
        cards->addWidget(card, 1);
        // Both vectors grow together, so index i means the same card in each.
        card_captions_.push_back(caption);
        card_values_.push_back(value);
    }
    return cards;
}

void DashboardPage::refresh_analytics() {
    try {
        // compute returns before show_figures touches a widget, so an exception from it leaves the
        // whole page as it was. The period is read from the box's text, so a typed period counts
        // on F5 or the refresh button even without Enter.
        show_figures(DashboardFigures::compute(ctx_.db, ctx_.clock, period_->currentText()));
    } catch (const std::exception&) {
        // The dashboard is a glance, not an action: a failed refresh keeps the last figures.
    }
}

void DashboardPage::show_figures(const DashboardFigures& f) {
    const std::vector<DashboardCard> cards = f.cards();
    // Bounded by both sizes: a card beyond the labels built is not shown, and a label without a
    // card keeps its text.
    for (size_t i = 0; i < cards.size() && i < card_values_.size(); ++i) card_values_[i]->setText(cards[i].value);
    summary_->setText(f.summary_text());

    waiting_->setText(f.waiting_text());
    // waiting_buttons() returns a separate list, so deleting does not disturb the loop. A deleted
    // widget also leaves its layout, so only the closing stretch remains in the row.
    for (QPushButton* b : waiting_buttons()) delete b;
    for (const WaitingOrder& w : f.waiting_oldest) {
        auto* b = new QPushButton(w.ticket + QStringLiteral(" (") + w.ready_on + QLatin1Char(')'), waiting_row_);
        b->setObjectName(QStringLiteral("waitingOrder"));
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        b->setToolTip(QStringLiteral("Открыть заказ"));
        // Copied because `w` refers into the figures, which are gone by the time the button is
        // clicked.
        const qint64 id = w.id;
        connect(b, &QPushButton::clicked, this, [this, id] { run_guarded([this, id] { open_waiting(id); }); });
        // Inserts just before the stretch. With the stretch alone count() is 1 and the first
        // button goes to index 0; then count() is 2 and the next goes to 1, so the order of
        // waiting_oldest is kept.
        waiting_buttons_->insertWidget(waiting_buttons_->count() - 1, b);
    }
    waiting_row_->setVisible(!f.waiting_oldest.empty());
    show_all_->setVisible(!f.waiting_oldest.empty());
    charts_->show_figures(f);
}

// Reads the buttons back from the layout instead of keeping a second list that could fall out of
// step. The stretch has no widget, so the cast yields null and it is skipped.
std::vector<QPushButton*> DashboardPage::waiting_buttons() const {
    std::vector<QPushButton*> out;
    for (int i = 0; i < waiting_buttons_->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(waiting_buttons_->itemAt(i)->widget()); b && b != show_all_)
            out.push_back(b);
    return out;
}

void DashboardPage::open_waiting(qint64 repair_id) {
    // The tickets are shown whatever the user's rights, so the right is checked here, before
    // navigating.
    if (!ctx_.can(QStringLiteral("repairs.view"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права просматривать ремонты."));
        return;
    }
    nav_.show_repair(repair_id);
}

void DashboardPage::show_waiting_orders() {
    if (!ctx_.can(QStringLiteral("repairs.view"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права просматривать ремонты."));
        return;
    }
    nav_.show_waiting_orders();
}

void DashboardPage::open_repairs() {
    if (!ctx_.can(QStringLiteral("repairs.view"))) {
        ctx_.prompter.warning(QStringLiteral("Нет права просматривать ремонты."));
        return;
    }
    nav_.show_page(QStringLiteral("repairs"));
}

void DashboardPage::open_site() {
    // An address that product_site_address refuses never reaches the desktop. An accepted one may
    // still fail to open, and then the warning names it so that the user can see which address was
    // tried.
    const std::optional<QString> url = product_site_address(ctx_.settings.product_site_url);
    if (!url) {
        ctx_.prompter.warning(
            QStringLiteral("Адрес сайта программы задан неверно: открываются только адреса https://."));
        return;
    }
    if (!ctx_.desktop.open_url(*url)) ctx_.prompter.warning(QStringLiteral("Не удалось открыть адрес %1.").arg(*url));
}
