#pragma once
#include <QDialog>
#include <functional>
#include <utility>
#include <vector>

#include "orders/payment_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;

// "Оплата и скидка": sets the cost before discount, discount, prepayment, total paid and payment
// method of the order in the editor. Nothing is stored until the order is saved.
class PaymentDialog : public QDialog {
    Q_OBJECT
public:
    struct Initial {
        QString gross, discount, prepayment, paid;  // texts as the entries start
        QString payment_method;
    };
    using Apply = std::function<void(const PaymentFigures&, const QString& method)>;

    // Without `apply` the dialog has no "Применить к карточке".
    PaymentDialog(const Initial& initial, Apply apply, QWidget* parent);

    // Entry texts for the initial values: a zero number or an empty text shows as "0".
    static QString initial_text(double value);
    static QString initial_text(const QString& text);

    void recalculate();
    void apply_to_card();

    QLineEdit* gross_entry() const { return gross_; }
    QLineEdit* discount_entry() const { return discount_; }
    QLineEdit* prepayment_entry() const { return prepayment_; }
    QLineEdit* paid_entry() const { return paid_; }
    QComboBox* method_box() const { return method_; }
    QString result_text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* add_entry(const QString& label, const QString& text);

    Apply apply_;
    QLineEdit* gross_ = nullptr;
    QLineEdit* discount_ = nullptr;
    QLineEdit* prepayment_ = nullptr;
    QLineEdit* paid_ = nullptr;
    QComboBox* method_ = nullptr;
    QLabel* result_ = nullptr;
    std::optional<PaymentFigures> figures_;
    std::vector<std::pair<QString, QLineEdit*>> labelled_;  // the four entries under their labels
};
