/*
 * Declares the dashboard page, a widget that works on an AppContext and a CRM held by reference,
 * so both must outlive it.
 */
#pragma once
#include <QWidget>
#include <optional>

struct AppContext;
class CRM;

class DashboardPage : public QWidget {
    Q_OBJECT
public:
    DashboardPage(AppContext& ctx, CRM& crm, QWidget* parent = nullptr);
    void refresh_dashboard();

private:
    AppContext& ctx_;
    CRM& crm_;
};
