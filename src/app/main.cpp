#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/crm_window.h"
#include "app/file_check_window.h"
#include "app/login_window.h"
#include "app/startup.h"
#include "app/startup_restore_dialog.h"
#include "common/app_info.h"
#include "common/clock.h"
#include "common/install_settings.h"
#include "common/paths.h"
#include "common/private_files.h"
#include "kit/qt_desktop.h"
#include "kit/qt_prompter.h"
#include "kit/style.h"
#include "kit/ui_guard.h"
#include "maintenance/file_check.h"
#include "store/db.h"

namespace {

// On X11/Wayland systems without a display Qt would abort with a long plugin trace.
bool display_missing() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is written: the database, its journal, every copy, document and
    // attachment, the CSV export and the lock file are then the user's alone.
    private_files::restrict_new_files();
    if (display_missing()) {
        std::fputs(
            "Zentaro CRM: графический дисплей не найден (DISPLAY не задан); запустите программу на "
            "виртуальном дисплее: xvfb-run -a scripts/run\n",
            stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setApplicationVersion(APP_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);
    style::apply_application_look();
    style::install_toolkit_translations();

    QtPrompter prompter;
    QtDesktop desktop;
    SystemClock clock;
    set_guard_prompter(&prompter);
    const InstallSettings settings = InstallSettings::from_build();

    QString data_dir;
    QString db_path;
    try {
        data_dir = app_data_dir();
        db_path = db_path_in(data_dir);
    } catch (const std::exception& e) {
        prompter.error(QString::fromUtf8(e.what()));
        return 1;
    }
    // Held until the program ends: a second start on this folder would write beside this one.
    const InstanceLock lock(data_dir);
    if (!lock.held()) {
        prompter.error(lock.error());
        return 1;
    }
    std::unique_ptr<DB> db = open_for_start(data_dir, db_path, settings, clock, prompter);
    if (!db) return 1;

    // The whole file is checked on a thread of its own once the login window is up; damage is
    // told over the main window. Closing the program calls the check off.
    std::unique_ptr<FileCheck> check;
    QTimer::singleShot(0, [&check, &db_path] { check = std::make_unique<FileCheck>(db_path); });

    const AppServices services{prompter, desktop, clock, data_dir, settings};
    for (;;) {
        Login login(*db, prompter, settings, data_dir);
        const std::optional<UserRecord> user = login.run();
        if (!user) {
            db->close();
            return 0;
        }
        CRM window(*db, *user, services);
        if (check) warn_of_damage_over(*check, window);
        if (window.run() == CRM::Outcome::Closed) return 0;
        // A restore ends with a sign-out: a file found damaged is checked again, so that the
        // copy put in its place is not warned of.
        if (check && check->outcome() && !check->outcome()->isEmpty()) check = std::make_unique<FileCheck>(db_path);
    }
}
