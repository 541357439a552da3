#include "money/employees_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "shell/crm_window.h"
#include "shell/style.h"

EmployeesPage::EmployeesPage(AppContext& ctx, CRM& crm, QWidget* parent) : QWidget(parent), ctx_(ctx), crm_(crm) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 18, 18, 18);
    auto* title = new QLabel(QStringLiteral("Сотрудники"), this);
    title->setFont(style::font(16, true));
    col->addWidget(title);
    col->addStretch(1);
}

void EmployeesPage::refresh_employees() {}
