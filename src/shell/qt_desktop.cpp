/*
 * Hands paths and addresses to the desktop and starts separate programs; a failed start leaves its
 * reason in last_error_, which is cleared before each start.
 */
#include "shell/qt_desktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

bool QtDesktop::open_path(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

// StrictMode makes a malformed address an invalid QUrl instead of repairing it.
bool QtDesktop::open_url(const QString& url) { return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)); }

bool QtDesktop::start_detached(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    last_error_.clear();
    if (process.startDetached()) return true;
    last_error_ = process.errorString();
    return false;
}
