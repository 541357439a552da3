#include "app/startup.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryFile>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <cstring>

#include "maintenance/file_check.h"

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
    if (sqlite3_db_readonly(db.conn(), "main") != 0) return false;
    QTemporaryFile probe(QFileInfo(path).absoluteDir().filePath(QStringLiteral(".zentaro_write_test_XXXXXX")));
    return probe.open();
}

}  // namespace

QString quick_check(DB& db) { return db.scalar("PRAGMA quick_check(1)").toString(); }

OpenedDatabase open_database(const QString& path, const InstallSettings& settings, const Clock& clock) {
    const bool existed = QFileInfo::exists(path);
    if (QFileInfo(path).isDir())
        return {nullptr,
                QStringLiteral("На месте файла базы данных находится папка:\n%1\n\nПереименуйте или перенесите эту "
                               "папку и запустите программу снова.\n\n%2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(EISDIR))),
                QString()};
    OpenedDatabase out;
    try {
        out.db = std::make_unique<DB>(path, settings, clock);
    } catch (const ForeignDatabaseError& e) {
        return {nullptr, e.message(), QString()};
    } catch (const DbError& e) {
        // A file that exists but may not be written fails on the schema routine's first write.
        if (existed && ((e.code() & 0xff) == SQLITE_READONLY || (e.code() & 0xff) == SQLITE_CANTOPEN))
            return {nullptr, not_writable(path), QString()};
        if (!existed) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
        const int primary = e.code() & 0xff;
        // The usual advice for a damaged file (restore it on the settings page) cannot be
        // followed before the program has opened: the start offers the copies itself.
        if (existed && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB))
            return {nullptr, open_failure(path, QStringLiteral("Файл базы данных повреждён.\n") + e.sqlite_text()),
                    QString(), true};
        return {nullptr, open_failure(path, e.message()), QString(),
                existed && primary != SQLITE_FULL && primary != SQLITE_BUSY && primary != SQLITE_LOCKED};
    } catch (const std::exception& e) {
        if (!existed) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
        return {nullptr, open_failure(path, QString::fromUtf8(e.what())), QString(), existed};
    }
    if (!can_write(*out.db, path)) return {nullptr, not_writable(path), QString()};
    // The whole file is checked after the window is up (FileCheck); a save stops that check
    // rather than wait for it.
    file_check::let_writes_through(out.db->conn());
    return out;
}

#ifndef Q_OS_WIN
namespace {

// The lock file could not be made or written: the system's reason, told in words first.
QString lock_failure(const QString& data_dir, int error) {
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return QStringLiteral(
                       "На диске нет места: программа не может записать ни одного файла в папку данных:\n%1\n\n"
                       "Освободите место на диске и запустите программу снова.\n\n%2")
                .arg(data_dir, system);
        case EACCES:
        case EPERM:
        case EROFS:
            return not_writable(data_dir) + QStringLiteral("\n\n") + system;
        default:
            return QStringLiteral("Не удалось занять папку данных:\n%1\n\n%2").arg(data_dir, system);
    }
}

}  // namespace
#endif

#ifdef Q_OS_WIN
InstanceLock::InstanceLock(const QString& data_dir)
    : lock_(std::make_unique<QLockFile>(QDir(data_dir).filePath(FILE_NAME))) {
    // Never stale by age: a program that runs for days keeps its folder. A lock whose program is
    // gone (killed, crashed) is still taken over, by its process id.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return;
    switch (lock_->error()) {
        case QLockFile::LockFailedError:
            error_ = ALREADY_RUNNING + QStringLiteral("\n") + data_dir;
            break;
        case QLockFile::PermissionError:
            error_ = not_writable(data_dir);
            break;
        default:
            error_ = QStringLiteral("Не удалось занять папку данных:\n%1").arg(data_dir);
    }
}

InstanceLock::~InstanceLock() = default;
#else
// The file holds a lock of the system's for as long as the program runs: the system drops it
// when the program ends in any way, so the lock of a killed program is free at once, and a
// process id written in the file (perhaps reused by another program, even by this one running
// for another folder) decides nothing. The file names the program's process and its folder.
InstanceLock::InstanceLock(const QString& data_dir) {
    const QByteArray path = QFile::encodeName(QDir(data_dir).filePath(FILE_NAME));
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = lock_failure(data_dir, errno);
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        error_ =
            error == EWOULDBLOCK ? ALREADY_RUNNING + QStringLiteral("\n") + data_dir : lock_failure(data_dir, error);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    const QByteArray content =
        QByteArray::number(qint64(::getpid())) + '\n' + QFile::encodeName(QDir(data_dir).absolutePath()) + '\n';
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, content.constData(), size_t(content.size()), 0) != content.size()) {
        error_ = lock_failure(data_dir, errno == 0 ? EIO : errno);
        ::close(fd_);
        fd_ = -1;
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}
#endif
