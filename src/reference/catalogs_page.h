#pragma once
#include <QWidget>
#include <optional>

struct AppContext;
class CRM;

class CatalogsPage : public QWidget {
    Q_OBJECT
public:
    CatalogsPage(AppContext& ctx, CRM& crm, QWidget* parent = nullptr);
    void refresh_catalogs();

private:
    AppContext& ctx_;
    CRM& crm_;
};
