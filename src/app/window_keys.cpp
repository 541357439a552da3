#include "app/window_keys.h"

#include <QShortcut>

#include "app/crm_window.h"
#include "app/dashboard_page.h"
#include "kit/ui_guard.h"
#include "orders/repair_editor_page.h"

void refresh_page_on_screen(CRM& crm) {
    const QString page = crm.current_page();
    if (page == QLatin1String("analytics")) {
        if (crm.dashboard()) crm.dashboard()->refresh_analytics();
        return;
    }
    if (page == QLatin1String("repair_editor")) {
        // A new order's form has nothing stored to reload.
        const auto id = crm.current_repair_id();
        if (id && crm.may_leave_editor()) crm.editor()->load_editor(*id);
        return;
    }
    // The page on screen now; the others were reloaded when shown anyway.
    crm.refresh_all();
}

void install_window_keys(CRM& crm) {
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), &crm);
    f5->setContext(Qt::WindowShortcut);
    QObject::connect(f5, &QShortcut::activated, &crm, [&crm] { run_guarded([&crm] { refresh_page_on_screen(crm); }); });
}
