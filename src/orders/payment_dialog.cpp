/*
 * Lets the user edit four amounts and a payment method, shows total, debt and overpayment while
 * typing, and hands valid figures to a callback. The entries feed recalculate(), which keeps the
 * parsed result in figures_ and writes the result line. apply_to_card() takes its figures from
 * there, so it has to recalculate first.
 */
#include "orders/payment_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/formats.h"
#include "common/vocab.h"
#include "kit/style.h"

PaymentDialog::PaymentDialog(const Initial& initial, Apply apply, QWidget* parent)
    : QDialog(parent), apply_(std::move(apply)) {
    setWindowTitle(QStringLiteral("Оплата и скидка"));
    setFixedSize(550, 460);
    setWindowModality(Qt::ApplicationModal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(4);

    gross_ = add_entry(QStringLiteral("Стоимость до скидки"), initial.gross);
    discount_ = add_entry(QStringLiteral("Скидка, сумма"), initial.discount);
    prepayment_ = add_entry(QStringLiteral("Предоплата (входит в оплаченное)"), initial.prepayment);
    paid_ = add_entry(QStringLiteral("Всего оплачено, включая предоплату"), initial.paid);

    col->addWidget(style::plain_label(QStringLiteral("Способ оплаты"), this));
    method_ = new QComboBox(this);
    method_->addItems(PAYMENT_METHODS);
    // The box is not editable, so a method missing from PAYMENT_METHODS leaves the first item
    // selected.
    method_->setCurrentText(initial.payment_method);
    method_->setFixedHeight(34);
    col->addWidget(method_);
    col->addSpacing(10);

    result_ = style::plain_label(QString(), this);
    result_->setObjectName(QStringLiteral("paymentResult"));
    result_->setFont(style::font(10, true));
    result_->setWordWrap(true);
    col->addWidget(result_);
    auto* note = style::plain_label(QStringLiteral("Изменения запишутся по кнопке «Сохранить ремонт»."), this);
    note->setStyleSheet(QStringLiteral("color: #7A8393;"));
    col->addWidget(note);
    col->addStretch(1);
    if (apply_) {
        auto* apply_button = style::button(
            this, QStringLiteral("Применить к карточке"), [this] { apply_to_card(); }, true);
        // Enter in any of the entries or in the method list applies, as in any dialog.
        apply_button->setDefault(true);
        col->addWidget(apply_button);
    }
    // Gives the starting texts their result line; otherwise it would stay empty until the first
    // key release.
    recalculate();
}

QLineEdit* PaymentDialog::add_entry(const QString& label, const QString& text) {
    // Relies on the QVBoxLayout that the constructor installs before its first call here.
    layout()->addWidget(style::plain_label(label, this));
    auto* e = new QLineEdit(text, this);
    labelled_.emplace_back(label, e);
    e->setFixedHeight(34);
    e->installEventFilter(this);
    layout()->addWidget(e);
    static_cast<QVBoxLayout*>(layout())->addSpacing(6);
    return e;
}

QString PaymentDialog::initial_text(double value) {
    return value == 0 ? QStringLiteral("0") : formats::field_text(value);
}

QString PaymentDialog::initial_text(const QString& text) { return text.isEmpty() ? QStringLiteral("0") : text; }

bool PaymentDialog::eventFilter(QObject* watched, QEvent* event) {
    // On release the entry already holds the new text; on the press it would still hold the old
    // one.
    if (event->type() == QEvent::KeyRelease &&
        (watched == gross_ || watched == discount_ || watched == prepayment_ || watched == paid_))
        recalculate();
    return QDialog::eventFilter(watched, event);
}

void PaymentDialog::recalculate() {
    // Unreadable or invalid input empties figures_, so an earlier valid result cannot be applied.
    figures_ = PaymentRules::check(gross_->text(), discount_->text(), prepayment_->text(), paid_->text());
    for (const auto& [label, entry] : labelled_)
        if (!PaymentRules::read(entry->text())) {
            result_->setText(PaymentRules::not_a_number_line(label));
            return;
        }
    result_->setText(PaymentRules::result_line(figures_));
}

QString PaymentDialog::result_text() const { return result_->text(); }

void PaymentDialog::apply_to_card() {
    // Covers changes that came without a key release, such as a paste by mouse.
    recalculate();
    // Invalid figures leave the dialog open with the reason on the result line.
    if (!figures_ || !apply_) return;
    apply_(*figures_, method_->currentText());
    accept();
}
