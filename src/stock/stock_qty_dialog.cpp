/*
 * Asks for a new quantity and hands the raw text, with the item's id, to a callback. The window
 * does not check the text itself: the callback judges it, and its answer decides whether the
 * window closes.
 */
#include "stock/stock_qty_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "kit/style.h"

StockQtyDialog::StockQtyDialog(QWidget* parent, qint64 item_id, std::function<bool(qint64, const QString&)> on_save)
    : QDialog(parent), item_id_(item_id), on_save_(std::move(on_save)) {
    setWindowTitle(QStringLiteral("Изменить остаток"));
    setModal(false);
    // Closing destroys the object, so whoever keeps a pointer to it needs one that notices, such
    // as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(360, 150);
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    // Escape closes the window (and so deletes it), wherever the focus is in it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 16, 18, 16);
    col->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("Новый остаток:"), this);
    label->setFont(style::font(10, true));
    col->addWidget(label);
    field_ = style::toolbar_entry(this, QString());
    field_->setObjectName(QStringLiteral("newQty"));
    col->addWidget(field_);
    save_ = style::button(
        this, QStringLiteral("Сохранить"), [this] { save(); }, true);
    col->addWidget(save_, 0, Qt::AlignLeft);
    col->addStretch(1);
    // Enter goes through the button, so both ways of saving end in save().
    connect(field_, &QLineEdit::returnPressed, save_, &QPushButton::click);
}

void StockQtyDialog::save() {
    // With no callback set, nothing happens and the window stays open.
    if (on_save_ && on_save_(item_id_, field_->text())) close();
}
