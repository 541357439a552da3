#include "reference/services_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "shell/crm_window.h"
#include "shell/style.h"

ServicesPage::ServicesPage(AppContext& ctx, CRM& crm, QWidget* parent) : QWidget(parent), ctx_(ctx), crm_(crm) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 18, 18, 18);
    auto* title = new QLabel(QStringLiteral("Услуги"), this);
    title->setFont(style::font(16, true));
    col->addWidget(title);
    col->addStretch(1);
}

void ServicesPage::refresh_services() {}
