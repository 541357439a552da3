/*
 * Prepares the data folder and the database for use. InstanceLock claims the folder through a lock
 * file and keeps the reason in error_ when it can't. open_database constructs the DB, then tests
 * that it can be written, and last runs SQLite's quick check. A failure in the first two steps
 * gives a null db with an error text, while a damaged file still gives an open db with a warning,
 * so that an administrator can restore a backup from inside the program.
 */
#include "shell/startup.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryFile>

namespace {

QString open_failure(const QString& path, const QString& reason) {
    return QStringLiteral("Не удалось открыть базу данных:\n%1\n\n%2").arg(path, reason);
}

QString not_writable(const QString& where) {
    return QStringLiteral(
               "Папка данных или файл базы недоступны для записи:\n%1\n\nПрограмма не сможет сохранить ни одного "
               "изменения. Разрешите запись в эту папку или перенесите её на записываемый диск и запустите программу "
               "снова.")
        .arg(where);
}

// A save needs the file and, for its journal, the folder: both are tried now, not at the
// first save.
bool can_write(DB& db, const QString& path) {
    // SQLite returns 1 for a read-only database and -1 for an unknown name, so anything but 0
    // counts as not writable.
    if (sqlite3_db_readonly(db.conn(), "main") != 0) return false;
    // The probe lies beside the database because the journal will be created there. Qt fills in
    // the X's with a unique name and deletes the file when probe goes out of scope.
    QTemporaryFile probe(QFileInfo(path).absoluteDir().filePath(QStringLiteral(".zentaro_write_test_XXXXXX")));
    return probe.open();
}

}  // namespace

// The argument 1 stops the check at the first problem, so the result is a single row: "ok" or the
// text of that problem.
QString quick_check(DB& db) { return db.scalar("PRAGMA quick_check(1)").toString(); }

OpenedDatabase open_database(const QString& path, const InstallSettings& settings, const Clock& clock) {
    // Must be read before the DB is constructed, since that can create the file and the cleanup
    // below would then take a new file for an old one.
    const bool existed = QFileInfo::exists(path);
    OpenedDatabase out;
    try {
        out.db = std::make_unique<DB>(path, settings, clock);
    } catch (const ForeignDatabaseError& e) {
        return {nullptr, e.message(), QString()};
    } catch (const DbError& e) {
        // A file that exists but may not be written fails on the schema routine's first write.
        if (existed && ((e.code() & 0xff) == SQLITE_READONLY || (e.code() & 0xff) == SQLITE_CANTOPEN))
            return {nullptr, not_writable(path), QString()};
        // Only a file that wasn't there before is deleted; existing data stays. The journal goes
        // too, because SQLite could otherwise try to roll it back into a later database of the
        // same name.
        if (!existed) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
        return {nullptr, open_failure(path, e.message()), QString()};
    } catch (const std::exception& e) {
        if (!existed) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
        return {nullptr, open_failure(path, QString::fromUtf8(e.what())), QString()};
    }
    // An open that succeeded doesn't prove that saving will work: SQLite can fall back to
    // read-only access.
    if (!can_write(*out.db, path)) return {nullptr, not_writable(path), QString()};
    // Damage can show up as a result other than "ok" or as an exception from the check itself;
    // both end in a warning with the db kept open.
    try {
        const QString check = quick_check(*out.db);
        if (check != QLatin1String("ok"))
            out.warning = QStringLiteral(
                              "База данных повреждена:\n%1\n\nПроверка файла нашла ошибку: %2\n\nНовые изменения "
                              "могут быть потеряны. Войдите как администратор, откройте «Настройки» и восстановите "
                              "базу из последней резервной копии (папка backups в папке данных).")
                              .arg(path, check);
    } catch (const DbError& e) {
        out.warning = QStringLiteral(
                          "База данных повреждена:\n%1\n\n%2\n\nВойдите как администратор, откройте «Настройки» и "
                          "восстановите базу из последней резервной копии (папка backups в папке данных).")
                          .arg(path, e.message());
    }
    return out;
}

InstanceLock::InstanceLock(const QString& data_dir)
    : lock_(std::make_unique<QLockFile>(QDir(data_dir).filePath(FILE_NAME))) {
    // Never stale by age: a program that runs for days keeps its folder. A lock whose program is
    // gone (killed, crashed) is still taken over, by its process id.
    lock_->setStaleLockTime(0);
    // A wait of 0 ms gives the answer at once instead of holding up the start while another
    // program has the folder.
    if (lock_->tryLock(0)) return;
    switch (lock_->error()) {
        case QLockFile::LockFailedError:
            error_ = ALREADY_RUNNING;
            break;
        case QLockFile::PermissionError:
            error_ = not_writable(data_dir);
            break;
        default:
            error_ = QStringLiteral("Не удалось занять папку данных:\n%1").arg(data_dir);
    }
}

// Defined here, where QLockFile is a complete type, as unique_ptr needs for deleting it.
// Destroying the QLockFile releases a lock that was obtained.
InstanceLock::~InstanceLock() = default;
