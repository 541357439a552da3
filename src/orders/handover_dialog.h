#pragma once
#include <QDialog>
#include <QtGlobal>

class QComboBox;
class QWidget;
struct AppContext;
struct HandoverInfo;

// The payment confirmation before an order is handed over. True: the hand-over may go ahead.
// The debt is booked (cash row and order update, one transaction) before it answers.
bool confirm_issue_payment(AppContext& ctx, qint64 repair_id, QWidget* parent);

// "Оплата перед выдачей": the debt, the method, "Подтвердить оплату" / "Отмена".
class HandoverDialog : public QDialog {
    Q_OBJECT
public:
    HandoverDialog(const HandoverInfo& info, QWidget* parent);
    QString method() const;
    QComboBox* method_box() const { return method_; }

private:
    QComboBox* method_;
};
