#include "stock/inventory_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "shell/crm_window.h"
#include "shell/style.h"

InventoryPage::InventoryPage(AppContext& ctx, CRM& crm, QWidget* parent) : QWidget(parent), ctx_(ctx), crm_(crm) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 18, 18, 18);
    auto* title = new QLabel(QStringLiteral("Склад"), this);
    title->setFont(style::font(16, true));
    col->addWidget(title);
    col->addStretch(1);
}

void InventoryPage::refresh_inventory() {}
