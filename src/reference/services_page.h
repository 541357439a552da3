#pragma once
#include <QWidget>
#include <optional>

struct AppContext;
class CRM;

class ServicesPage : public QWidget {
    Q_OBJECT
public:
    ServicesPage(AppContext& ctx, CRM& crm, QWidget* parent = nullptr);
    void refresh_services();

private:
    AppContext& ctx_;
    CRM& crm_;
};
