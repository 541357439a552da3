// zentaro_page_shots <demo db> <folder>: every page and dialog of an administrator over the demo
// data, at the smallest window size (1220 x 720) and the starting one (1540 x 900), as PNG files,
// for looking at them.
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/crm_window.h"
#include "app/login_window.h"
#include "common/app_context.h"
#include "common/install_settings.h"
#include "demo_data.h"
#include "kit/qt_desktop.h"
#include "kit/qt_prompter.h"
#include "kit/style.h"
#include "orders/handover.h"
#include "orders/handover_dialog.h"
#include "orders/order_list_page.h"
#include "orders/repair_editor_page.h"
#include "orders/status_dialog.h"
#include "stock/stock_qty_dialog.h"

namespace {
// Drives one real main window over the demo database and saves what it paints. main takes the
// admin row straight from the users table instead of signing in, walks the pages and the editor
// once per window size, then takes the dialogs at the larger size only. Each shot passes through
// the save lambda, which calls settle first, so that layout, paint and posted events are handled
// before the grab. The rounds repeat because handling one event can post others.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    style::apply_application_look();
    if (argc < 3) {
        std::fprintf(stderr, "usage: zentaro_page_shots <demo db> <folder>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // Creates missing parent folders too; saving a picture does not create its folder.
    QDir().mkpath(out.path());
    if (!QFile::exists(path)) generate_demo_database(path);

    SystemClock clock;
    QtPrompter prompter;
    QtDesktop desktop;
    QTemporaryDir data_dir;
    DB db(path, InstallSettings::from_build(), clock);
    const auto admin = db.one("SELECT * FROM users WHERE username = 'admin'");
    const AppServices services{prompter, desktop, clock, data_dir.path(), InstallSettings::from_build()};
    CRM crm(db, *admin, services);
    crm.show();
    settle();
    // grab renders the widget itself, not the screen, so windows lying over it do not show in the
    // picture.
    auto save = [&](QWidget* w, const QString& name) {
        settle();
        w->grab().save(out.filePath(name + QStringLiteral(".png")));
    };

    const qint64 stored = db.scalar("SELECT id FROM repairs ORDER BY id DESC LIMIT 1").toLongLong();
    for (const auto& [width, height] : {std::pair{1220, 720}, std::pair{1540, 900}}) {
        crm.resize(width, height);
        const QString size = QStringLiteral("_%1x%2").arg(width).arg(height);
        for (const QString& key : crm.nav_keys()) {
            crm.show_page(key);
            // Rows count from 0, so this selects the third order and the shot shows a selected
            // row.
            if (key == QLatin1String("repairs")) crm.order_list()->table()->selectRow(2);
            save(&crm, key + size);
        }
        crm.new_repair();
        save(&crm, QStringLiteral("editor_new") + size);
        crm.editor()->load_editor(stored);
        save(&crm, QStringLiteral("editor_stored") + size);
        // The form's scroll area is known by the object name of the widget inside it. If none
        // matches, down stays null and the shot of the form's end is left out. The bar goes back
        // to 0 afterwards, so the next size starts from the top.
        QScrollBar* down = nullptr;
        for (QScrollArea* a : crm.editor()->findChildren<QScrollArea*>())
            if (a->widget() && a->widget()->objectName() == QLatin1String("editorForm")) down = a->verticalScrollBar();
        if (down) {
            down->setValue(down->maximum());
            save(&crm, QStringLiteral("editor_stored_end") + size);
            down->setValue(0);
        }
    }

    // The dialogs, each over the window at its starting size.
    crm.resize(1540, 900);
    crm.editor()->load_editor(stored);
    settle();
    // The shot relies on this call returning with the dialog still open; a null pointer from the
    // getter just skips the picture.
    crm.editor()->payment_dialog();
    if (QWidget* d = crm.editor()->open_payment_dialog()) {
        save(d, QStringLiteral("dialog_payment"));
        d->close();
    }
    crm.editor()->repair_history();
    if (QWidget* w = crm.editor()->open_history_window()) {
        save(w, QStringLiteral("dialog_history"));
        w->close();
    }
    // Opened with show, not exec, which would wait here for an answer. Being declared after crm,
    // the dialog is destroyed before its parent.
    StatusDialog status(QStringLiteral("ZT-100000"), QStringLiteral("В ремонте"), &crm);
    status.show();
    save(&status, QStringLiteral("dialog_status"));
    status.hide();
    HandoverDialog handover(HandoverInfo{QStringLiteral("ZT-100000"), 12345.67, QString()}, &crm);
    handover.show();
    save(&handover, QStringLiteral("dialog_handover"));
    handover.hide();
    StockQtyDialog qty(&crm, 1, [](qint64, const QString&) { return false; });
    // qty lives on the stack, so Qt must not delete it on close.
    qty.setAttribute(Qt::WA_DeleteOnClose, false);
    qty.show();
    save(&qty, QStringLiteral("dialog_stock_qty"));
    qty.hide();
    Login login(db, prompter, InstallSettings::from_build());
    login.show();
    save(&login, QStringLiteral("login"));
    login.hide();

    std::printf("%s\n", out.absolutePath().toLocal8Bit().constData());
    crm.hide();
    return 0;
}
