#pragma once
#include <QWidget>
#include <optional>

struct AppContext;
class CRM;

class InventoryPage : public QWidget {
    Q_OBJECT
public:
    InventoryPage(AppContext& ctx, CRM& crm, QWidget* parent = nullptr);
    void refresh_inventory();

private:
    AppContext& ctx_;
    CRM& crm_;
};
