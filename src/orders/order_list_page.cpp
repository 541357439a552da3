#include "orders/order_list_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "shell/crm_window.h"
#include "shell/style.h"

OrderListPage::OrderListPage(AppContext& ctx, CRM& crm, QWidget* parent) : QWidget(parent), ctx_(ctx), crm_(crm) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 18, 18, 18);
    auto* title = new QLabel(QStringLiteral("Заказы"), this);
    title->setFont(style::font(16, true));
    col->addWidget(title);
    col->addStretch(1);
}

void OrderListPage::refresh_repairs() {}

std::optional<qint64> OrderListPage::selected_repair_id() const { return std::nullopt; }
