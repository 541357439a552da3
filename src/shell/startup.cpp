#include "shell/startup.h"

#include <QFile>
#include <QFileInfo>

OpenedDatabase open_database(const QString& path, const InstallSettings& settings, const Clock& clock) {
    const bool existed = QFileInfo::exists(path);
    try {
        return {std::make_unique<DB>(path, settings, clock), QString()};
    } catch (const std::exception& e) {
        if (!existed) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
        return {nullptr,
                QStringLiteral("Не удалось открыть базу данных:\n%1\n\n%2").arg(path, QString::fromUtf8(e.what()))};
    }
}
