#pragma once
#include <QWidget>
#include <optional>

struct AppContext;
class CRM;

class MastersPage : public QWidget {
    Q_OBJECT
public:
    MastersPage(AppContext& ctx, CRM& crm, QWidget* parent = nullptr);
    void refresh_masters();

private:
    AppContext& ctx_;
    CRM& crm_;
};
