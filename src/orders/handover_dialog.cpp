/*
 * Asks for the payment method before an order is handed over and reports the answer.
 * confirm_issue_payment builds the dialog, runs it through the context's prompter and returns the
 * chosen method only when it was accepted. The dialog shows the debt it is given and writes
 * nothing itself.
 */
#include "orders/handover_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "common/formats.h"
#include "kit/style.h"
#include "orders/handover.h"

HandoverDialog::HandoverDialog(const HandoverInfo& info, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Оплата перед выдачей"));
    setFixedSize(420, 245);
    setModal(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(8);

    auto* ticket = style::plain_label(QStringLiteral("Заказ ") + info.ticket_no, this);
    ticket->setFont(style::font(11, true));
    col->addWidget(ticket);
    auto* debt =
        style::plain_label(QStringLiteral("К оплате: ") + formats::money2(info.debt) + QStringLiteral(" ₽"), this);
    debt->setObjectName(QStringLiteral("handoverDebt"));
    col->addWidget(debt);
    col->addWidget(style::plain_label(QStringLiteral("Способ оплаты"), this));
    method_ = new QComboBox(this);
    method_->addItems(Handover::METHODS);
    // The box is not editable, so this selects the entry with the same text and would leave the
    // first one selected if none matched. The preset therefore has to be one of Handover::METHODS.
    method_->setCurrentText(info.preset_method);
    method_->setFixedHeight(34);
    col->addWidget(method_);
    col->addStretch(1);

    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(style::button(
        this, QStringLiteral("Подтвердить оплату"), [this] { accept(); }, true));
    row->addWidget(style::button(this, QStringLiteral("Отмена"), [this] { reject(); }));
    col->addLayout(row);
}

QString HandoverDialog::method() const { return method_->currentText(); }

std::optional<QString> confirm_issue_payment(AppContext& ctx, const HandoverInfo& info, QWidget* parent) {
    // Without a parent the active window owns the dialog, so that it stays above the window the
    // user is working in.
    QWidget* owner = parent ? parent : QApplication::activeWindow();
    HandoverDialog dialog(info, owner);
    // Any result but Accepted counts as declined, including closing the window.
    if (ctx.prompter.exec_dialog(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.method();
}
