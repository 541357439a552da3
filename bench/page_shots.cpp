// zentaro_page_shots <demo db> <folder>: the order list, the cash page, the employees and pay
// pages and the status dialog of an administrator over the demo data, as PNG files, for
// looking at the pages.
#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "common/app_context.h"
#include "common/install_settings.h"
#include "demo_data.h"
#include "orders/order_list_page.h"
#include "orders/status_dialog.h"
#include "shell/crm_window.h"
#include "shell/qt_desktop.h"
#include "shell/qt_prompter.h"
#include "shell/style.h"

namespace {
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
    crm.resize(1600, 1000);
    crm.show();
    settle();

    crm.show_page(QStringLiteral("repairs"));
    crm.order_list()->table()->selectRow(2);
    settle();
    crm.grab().save(out.filePath(QStringLiteral("orders.png")));
    QScrollBar* across = crm.order_list()->table()->horizontalScrollBar();
    across->setValue(across->maximum());
    settle();
    crm.grab().save(out.filePath(QStringLiteral("orders_right.png")));
    across->setValue(0);

    crm.show_page(QStringLiteral("cash"));
    settle();
    crm.grab().save(out.filePath(QStringLiteral("cash.png")));
    crm.show_page(QStringLiteral("employees"));
    settle();
    crm.grab().save(out.filePath(QStringLiteral("employees.png")));
    crm.show_page(QStringLiteral("masters"));
    settle();
    crm.grab().save(out.filePath(QStringLiteral("masters.png")));

    StatusDialog dialog(QStringLiteral("ZT-100000"), QStringLiteral("В ремонте"), &crm);
    dialog.show();
    settle();
    dialog.grab().save(out.filePath(QStringLiteral("status_dialog.png")));
    dialog.hide();

    // The smallest window the program allows.
    crm.resize(1220, 720);
    crm.show_page(QStringLiteral("repairs"));
    settle();
    crm.grab().save(out.filePath(QStringLiteral("orders_min.png")));
    crm.show_page(QStringLiteral("cash"));
    settle();
    crm.grab().save(out.filePath(QStringLiteral("cash_min.png")));
    crm.show_page(QStringLiteral("employees"));
    settle();
    crm.grab().save(out.filePath(QStringLiteral("employees_min.png")));
    crm.show_page(QStringLiteral("masters"));
    settle();
    crm.grab().save(out.filePath(QStringLiteral("masters_min.png")));

    std::printf("%s\n", out.absolutePath().toLocal8Bit().constData());
    crm.hide();
    return 0;
}
