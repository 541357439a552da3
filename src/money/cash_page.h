#pragma once
#include <QWidget>
#include <optional>

struct AppContext;
class CRM;

class CashPage : public QWidget {
    Q_OBJECT
public:
    CashPage(AppContext& ctx, CRM& crm, QWidget* parent = nullptr);
    void refresh_cash();

private:
    AppContext& ctx_;
    CRM& crm_;
};
