/*
 * Shows the figures of an open shift in a modal form and takes the counted cash and a comment. The
 * constructor lays the figures out once and connects the count field to update_difference, which
 * recalculates the line under the fields at each edit. The confirm method reads the same text
 * again before it lets the dialog close. Both use ShiftClose::read_counted, so the line and the
 * button agree on what is a valid amount.
 */
#include "money/shift_close_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/formats.h"
#include "kit/style.h"

// The figures are copied into figures_, so the difference is later worked out from the same
// numbers that the labels show, even if the caller's object has changed or gone.
ShiftCloseDialog::ShiftCloseDialog(const ShiftFigures& figures, const QString& currency, QWidget* parent)
    : QDialog(parent), figures_(figures), currency_(currency) {
    setWindowTitle(QStringLiteral("Закрыть смену"));
    setModal(true);
    setMinimumWidth(500);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(8);

    auto* title = style::plain_label(QStringLiteral("Закрытие смены"), this);
    title->setFont(style::font(14, true));
    col->addWidget(title);
    const QString since = figures.previous_closed_at.isEmpty()
                              ? QStringLiteral("Смена с начала журнала кассы")
                              : QStringLiteral("Смена с ") + ShiftClose::shown_time(figures.previous_closed_at);
    auto* since_label = style::plain_label(since + QStringLiteral(", записей: ") + QString::number(figures.rows), this);
    since_label->setStyleSheet(QStringLiteral("color: #6B7280;"));
    col->addWidget(since_label);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    int r = 0;
    // Puts one label and amount at grid row r, then moves r on. The object name carries that row:
    // the opening cash is closeFigure0, the expected cash closeFigure3, and the card closeFigure5,
    // because the rule between them takes row 4. A row inserted above shifts the names of those
    // below it.
    const auto line = [&](const QString& label, double value, bool strong = false) {
        QLabel* l = style::plain_label(label, this);
        QLabel* v = style::plain_label(formats::money2(value) + QLatin1Char(' ') + currency, this);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setObjectName(QStringLiteral("closeFigure%1").arg(r));
        if (strong) {
            l->setFont(style::font(10, true));
            v->setFont(style::font(10, true));
        }
        grid->addWidget(l, r, 0);
        grid->addWidget(v, r, 1);
        ++r;
    };
    line(QStringLiteral("В кассе после прошлого закрытия"), figures.opening);
    line(QStringLiteral("Наличные"), figures.cash);
    line(QStringLiteral("Без способа оплаты (ручные записи, выплаты)"), figures.unmarked);
    line(QStringLiteral("Ожидается наличных в кассе"), figures.expected_cash(), true);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: #DDE2EA;"));
    // r++ gives the rule a row of its own across both columns; without it the card line would land
    // in the same cells.
    grid->addWidget(rule, r++, 0, 1, 2);
    line(QStringLiteral("Карта"), figures.card);
    line(QStringLiteral("СБП"), figures.sbp);
    line(QStringLiteral("Банковский перевод"), figures.transfer);
    line(QStringLiteral("Смешанная оплата"), figures.mixed);
    grid->setColumnStretch(0, 1);
    col->addLayout(grid);

    col->addSpacing(6);
    col->addWidget(style::plain_label(QStringLiteral("Пересчитано наличных"), this));
    counted_ = new QLineEdit(this);
    counted_->setObjectName(QStringLiteral("countedCash"));
    counted_->setPlaceholderText(QStringLiteral("Сумма"));
    counted_->setFixedHeight(34);
    col->addWidget(counted_);
    col->addWidget(style::plain_label(QStringLiteral("Комментарий"), this));
    comment_ = new QLineEdit(this);
    comment_->setMaxLength(ShiftClose::MAX_COMMENT);
    comment_->setFixedHeight(34);
    col->addWidget(comment_);
    difference_ = style::plain_label(QString(), this);
    difference_->setObjectName(QStringLiteral("closeDifference"));
    difference_->setWordWrap(true);
    col->addWidget(difference_);
    // Connected only after difference_ exists, since the slot writes to it. The direct call sets
    // the first state, as no edit has raised textChanged yet.
    connect(counted_, &QLineEdit::textChanged, this, [this] { update_difference(); });
    update_difference();

    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(style::button(
        this, QStringLiteral("Закрыть смену"), [this] { confirm(); }, true));
    row->addWidget(style::button(this, QStringLiteral("Отмена"), [this] { reject(); }));
    row->addStretch(1);
    col->addLayout(row);
}

void ShiftCloseDialog::update_difference() {
    const std::optional<double> counted = ShiftClose::read_counted(counted_->text());
    if (!counted) {
        // A blank field is not yet a mistake and leaves the line empty; unreadable text such as
        // "abc" gets the message in grey while the user is still typing.
        difference_->setText(counted_->text().trimmed().isEmpty() ? QString() : ShiftClose::BAD_COUNTED);
        difference_->setStyleSheet(QStringLiteral("color: #6B7280;"));
        return;
    }
    // Negative means cash is short: 1450 counted against 1500 expected gives -50.00.
    const double diff = formats::round2(*counted - figures_.expected_cash());
    difference_->setText(QStringLiteral("Расхождение: ") + formats::money2(diff) + QLatin1Char(' ') + currency_);
    // Zero is tested on whole kopecks, so a tiny remainder of the double arithmetic cannot turn a
    // matching count red.
    difference_->setStyleSheet(formats::kopecks(diff) != 0 ? QStringLiteral("color: #C62828; font-weight: bold;")
                                                           : QStringLiteral("color: #1B7F3B;"));
}

// Here a blank field is refused as well, in red, and the dialog stays open. A difference, however
// large, does not stop the close.
void ShiftCloseDialog::confirm() {
    if (!ShiftClose::read_counted(counted_->text())) {
        difference_->setText(ShiftClose::BAD_COUNTED);
        difference_->setStyleSheet(QStringLiteral("color: #C62828;"));
        return;
    }
    accept();
}
