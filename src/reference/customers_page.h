#pragma once
#include <QWidget>
#include <optional>

struct AppContext;
class CRM;

class CustomersPage : public QWidget {
    Q_OBJECT
public:
    CustomersPage(AppContext& ctx, CRM& crm, QWidget* parent = nullptr);
    void refresh_customers();

private:
    AppContext& ctx_;
    CRM& crm_;
};
