#include "kit/qt_desktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "common/private_files.h"

// A program started from here (the viewer, the browser, an installer) creates its files with
// the user's own mask, not with the private one of this program.
bool QtDesktop::open_path(const QString& path) {
    const private_files::ForChild child;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtDesktop::open_url(const QString& url) {
    const private_files::ForChild child;
    return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

bool QtDesktop::start_detached(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    last_error_.clear();
    const private_files::ForChild child;
    if (process.startDetached()) return true;
    last_error_ = process.errorString();
    return false;
}
