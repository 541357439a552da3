#include "common/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

#include "common/private_files.h"

OsKind current_os() {
#if defined(Q_OS_WIN)
    return OsKind::Windows;
#elif defined(Q_OS_MACOS)
    return OsKind::MacOS;
#else
    return OsKind::Other;
#endif
}

QString data_dir_for(OsKind os, const QString& local_app_data, const QString& home) {
    // Literal paths on purpose: QStandardPaths adds organisation names and honours
    // XDG_DATA_HOME, which must not move the data.
    switch (os) {
        case OsKind::Windows:
            return QDir(local_app_data.isEmpty() ? home : local_app_data).filePath(QStringLiteral("ZentaroCRM"));
        case OsKind::MacOS:
            return QDir(home).filePath(QStringLiteral("Library/Application Support/ZentaroCRM"));
        case OsKind::Other:
            break;
    }
    return QDir(home).filePath(QStringLiteral(".local/share/zentarocrm"));
}

QString app_data_dir() {
    return prepare_data_dir(data_dir_for(current_os(), qEnvironmentVariable("LOCALAPPDATA"), QDir::homePath()));
}

QString prepare_data_dir(const QString& dir) {
    if (!QDir().mkpath(dir)) throw std::runtime_error(("Не удалось создать папку данных: " + dir).toStdString());
    // A folder made by an earlier version, or by hand, may still be open to others.
    private_files::tighten_tree(dir);
    return dir;
}

QString db_path_in(const QString& data_dir) { return QDir(data_dir).filePath(QStringLiteral("zentaro_crm.db")); }

QString resource_path(const QString& relative) {
    return resource_path_in(QCoreApplication::applicationDirPath(), relative);
}

QString resource_path_in(const QString& app_dir, const QString& relative) {
    const QString beside = QDir(app_dir).filePath(relative);
    if (QFileInfo::exists(beside)) return beside;
    // The Debian package puts the program in /usr/bin and its assets in /usr/share/zentaro-crm.
    const QString installed =
        QDir::cleanPath(QDir(app_dir).filePath(QStringLiteral("../share/zentaro-crm/") + relative));
    if (QFileInfo::exists(installed)) return installed;
    return beside;
}
