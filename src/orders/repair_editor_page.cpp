#include "orders/repair_editor_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "shell/crm_window.h"
#include "shell/style.h"

RepairEditorPage::RepairEditorPage(AppContext& ctx, CRM& crm, QWidget* parent) : QWidget(parent), ctx_(ctx), crm_(crm) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 18, 18, 18);
    auto* title = new QLabel(QStringLiteral("Карточка заказа"), this);
    title->setFont(style::font(16, true));
    col->addWidget(title);
    col->addStretch(1);
}

void RepairEditorPage::new_repair() {}

void RepairEditorPage::open_repair() {}

void RepairEditorPage::load_editor(std::optional<qint64>) {}

void RepairEditorPage::prepare_item_source(const QString&, bool) {}
