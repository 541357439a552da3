/*
 * Builds a modal form with one status list and routes both ways of saving, the button and Enter in
 * the list, through save(). The dialog writes nothing itself: chosen_status() reads the list's
 * current text at the time of the call.
 */
#include "orders/status_dialog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/vocab.h"
#include "kit/style.h"
#include "kit/ui_guard.h"

StatusDialog::StatusDialog(const QString& ticket, const QString& status, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Изменить статус"));
    setModal(true);
    setFixedSize(330, 150);
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 14, 18, 14);
    col->setSpacing(10);
    auto* label = style::plain_label(QStringLiteral("Заказ: ") + ticket, this);
    col->addWidget(label);

    status_box_ = new QComboBox(this);
    status_box_->addItems(STATUS_VALUES);
    status_box_->setMinimumContentsLength(28);
    status_box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    status_box_->setFixedHeight(32);
    // A status outside the list shows as an empty choice, which saves nothing.
    status_box_->setCurrentIndex(status_box_->findText(status));
    // Lets eventFilter() see Enter before the list handles it.
    status_box_->installEventFilter(this);
    col->addWidget(status_box_, 0, Qt::AlignLeft);

    save_ = style::button(
        this, QStringLiteral("Сохранить"), [this] { save(); }, true);
    col->addWidget(save_, 0, Qt::AlignLeft);
    col->addStretch(1);
}

void StatusDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus starts in the list, so the arrow keys and Enter work there at once.
    status_box_->setFocus();
}

QString StatusDialog::chosen_status() const { return status_box_->currentText(); }

void StatusDialog::save() {
    // With a callback set, closing is left to it; without one the dialog accepts itself.
    if (on_save_)
        on_save_();
    else
        accept();
}

bool StatusDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == status_box_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            run_guarded([this] { save(); });
            // Consumes the key, so that neither the list nor the dialog acts on it a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
