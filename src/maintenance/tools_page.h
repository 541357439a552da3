#pragma once
#include <QWidget>
#include <optional>

struct AppContext;
class CRM;

class ToolsPage : public QWidget {
    Q_OBJECT
public:
    ToolsPage(AppContext& ctx, CRM& crm, QWidget* parent = nullptr);

private:
    AppContext& ctx_;
    CRM& crm_;
};
