#pragma once
#include <QWidget>
#include <optional>

struct AppContext;
class CRM;

class EmployeesPage : public QWidget {
    Q_OBJECT
public:
    EmployeesPage(AppContext& ctx, CRM& crm, QWidget* parent = nullptr);
    void refresh_employees();

private:
    AppContext& ctx_;
    CRM& crm_;
};
