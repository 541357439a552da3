#include "ui_harness.h"

#include <QApplication>
#include <QKeyEvent>

#include "app/crm_window.h"
#include "common/install_settings.h"
#include "kit/ui_guard.h"
#include "maintenance/updater.h"
#include "store/db.h"
#include "store/search_index.h"

UiHarness::UiHarness(const QString& role, const QString& username) {
    set_guard_prompter(&prompter);
    if (role == QLatin1String("admin") && username.isEmpty())
        user = admin_user(tdb.db());
    else
        user = make_user(tdb.db(), role, username.isEmpty() ? role : username);
    sign_in(user);
}

UiHarness::~UiHarness() {
    crm_.reset();
    set_guard_prompter(nullptr);
}

void UiHarness::sign_in(const UserRecord& u) {
    crm_.reset();
    user = u;
    const AppServices services{prompter, desktop, tdb.clock, tdb.dir(), InstallSettings::from_build()};
    // A fresh daily marker in the test's home folder: the window's own update check, 2500 ms
    // after it is built, never asks the network during a test.
    Updater::touch_marker(Updater::marker_path(), tdb.clock.now());
    crm_ = std::make_unique<CRM>(tdb.db(), user, services);
    // The window starts reading the copy of the search tables on a thread; a moment after a real
    // sign-in it is in, and so it is here before a test types. Tests of the wait start their own.
    tdb.db().search_mirror().ensure_loaded(tdb.db());
}

void type_text(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void press_key(QWidget* widget, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(widget, &release);
}

#include <QPushButton>
QPushButton* find_button(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}
