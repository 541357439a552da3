#pragma once
#include <QDialog>

#include "money/shift_close.h"

class QLabel;
class QLineEdit;

// "Закрыть смену": the journal's figures of the open shift, per payment method, the counted cash
// and a comment. It only asks; the page records the close when it is accepted.
class ShiftCloseDialog : public QDialog {
    Q_OBJECT
public:
    ShiftCloseDialog(const ShiftFigures& figures, const QString& currency, QWidget* parent);

    QLineEdit* counted_field() const { return counted_; }
    QLineEdit* comment_field() const { return comment_; }
    // "Расхождение: -50.00 ₽", or why the count cannot be read.
    QLabel* difference_label() const { return difference_; }
    // Accepts when the counted cash reads, else says why on the difference line.
    void confirm();

private:
    void update_difference();

    ShiftFigures figures_;
    QString currency_;
    QLineEdit* counted_ = nullptr;
    QLineEdit* comment_ = nullptr;
    QLabel* difference_ = nullptr;
};
