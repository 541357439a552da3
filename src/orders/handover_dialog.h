#pragma once
#include <QDialog>
#include <QtGlobal>
#include <optional>

class QComboBox;
class QWidget;
struct AppContext;
struct HandoverInfo;

// The payment confirmation before an order is handed over: the chosen method when the hand-over
// may go ahead, nothing when it must not. It only asks; the caller books the debt inside the
// transaction of the status change.
std::optional<QString> confirm_issue_payment(AppContext& ctx, const HandoverInfo& info, QWidget* parent);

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
