#pragma once
#include <QWidget>
#include <optional>

struct AppContext;
class CRM;

class OrderListPage : public QWidget {
    Q_OBJECT
public:
    OrderListPage(AppContext& ctx, CRM& crm, QWidget* parent = nullptr);
    void refresh_repairs();
    // The order id of the selected row, if any.
    std::optional<qint64> selected_repair_id() const;

private:
    AppContext& ctx_;
    CRM& crm_;
};
