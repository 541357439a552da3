/*
 * Keeps one login in a small file and reads it back as a proposal. Reading and writing both pass
 * through usable, so a file changed by hand must meet the same rule as a login just entered.
 * Failures stay inside: proposed falls back to "admin", remember simply returns.
 */
#include "common/last_login.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "common/private_files.h"

namespace last_login {
namespace {

const QString FILE_NAME = QStringLiteral("last_login");

QString usable(const QString& login) {
    const QString l = login.trimmed();
    if (l.isEmpty() || l.size() > MAX_LENGTH) return {};
    for (const QChar c : l)
        if (!c.isPrint()) return {};
    return l;
}

}  // namespace

QString proposed(const QString& data_dir) {
    const QString fallback = QStringLiteral("admin");
    if (data_dir.isEmpty()) return fallback;
    QFile file(QDir(data_dir).filePath(FILE_NAME));
    if (!file.open(QIODevice::ReadOnly)) return fallback;
    // Reads at most 258 bytes: 64 characters at up to four UTF-8 bytes each, with room for the
    // line break, which usable trims.
    const QString login = usable(QString::fromUtf8(file.read(4 * MAX_LENGTH + 2)));
    return login.isEmpty() ? fallback : login;
}

void remember(const QString& data_dir, const QString& login) {
    const QString l = usable(login);
    if (data_dir.isEmpty() || l.isEmpty()) return;
    QSaveFile file(QDir(data_dir).filePath(FILE_NAME));
    if (!file.open(QIODevice::WriteOnly) || !private_files::make_private(file)) return;
    file.write(l.toUtf8() + '\n');
    // The previous file is replaced only here, so an interrupted write leaves the older login in
    // place.
    file.commit();
}

}  // namespace last_login
