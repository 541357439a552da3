#include "maintenance/backups.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include <sqlite3.h>

#include "common/clock.h"
#include "maintenance/backup_files.h"
#include "maintenance/live_file_copy.h"
#include "store/db.h"
#include "store/running_totals.h"
#include "store/search_index.h"

namespace fs = std::filesystem;

namespace {

fs::path fs_path(const QString& path) {
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

void make_dir(const QString& dir) {
    if (!QDir().mkpath(dir)) throw TransferError(QStringLiteral("не удалось создать папку «%1»").arg(dir));
}

// Removes a file and the journal SQLite may have left beside it; a missing file is no error.
void remove_database_file(const QString& path) {
    std::error_code ec;
    fs::remove(fs_path(path), ec);
    if (ec)
        throw TransferError(
            QStringLiteral("не удалось удалить файл «%1»: %2").arg(path, QString::fromStdString(ec.message())));
    fs::remove(fs_path(path + QStringLiteral("-journal")), ec);
}

// Replaces `target` by `from` in one step, so a reader never meets half a file.
void move_into_place(const QString& from, const QString& target) {
    std::error_code ec;
    fs::rename(fs_path(from), fs_path(target), ec);
    if (ec) {
        QFile::remove(from);
        throw TransferError(
            QStringLiteral("не удалось записать файл «%1»: %2").arg(target, QString::fromStdString(ec.message())));
    }
}

// The chosen file with its folder's links resolved; the file itself too when it exists.
QString resolved(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) return info.canonicalFilePath();
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? info.absoluteFilePath() : QDir(dir).filePath(info.fileName());
}

}  // namespace

QString Backups::backups_dir() const { return QDir(data_dir_).filePath(QStringLiteral("backups")); }

QString Backups::staging_path() const { return staging_path_in(data_dir_); }

QString Backups::staging_path_in(const QString& data_dir) {
    return QDir(QDir(data_dir).filePath(QStringLiteral("restore_staging"))).filePath(QStringLiteral("validated.db"));
}

QString Backups::auto_backup() { return write_auto_backup(plan_auto_backup()); }

Backups::AutoBackupJob Backups::plan_auto_backup() {
    const QString dir = backups_dir();
    make_dir(dir);
    // Statements commit at once outside a transaction: the file holds everything written,
    // once a write-ahead log (if the file ever runs in that mode) is folded back into it.
    if (db_.transaction_depth() > 0)
        throw TransferError(QStringLiteral("идёт запись в базу, копия будет снята при следующем входе"));
    const bool wal =
        db_.scalar("PRAGMA journal_mode").toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    if (wal) db_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // A copy cut short by a program that did not end normally is never a backup: it goes.
    backup_files::remove_leftovers(dir);
    const QString name =
        QStringLiteral("zentaro_") + clock_.now().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".db");
    return {db_.path(), dir, QDir(dir).filePath(name), wal};
}

namespace {

// A read transaction on a database file of its own connection: while it lasts no commit can
// change the file (a writer waits, within its busy timeout). It never writes. A file too
// damaged to be read at all is copied without it, so that the copy's check can tell of the
// damage; a file that stays busy is not copied.
class FileReadLock {
public:
    explicit FileReadLock(const QString& path) {
        const QByteArray p = QFile::encodeName(path);
        int rc = sqlite3_open_v2(p.constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db_, DB::BUSY_TIMEOUT_MS);
            rc = sqlite3_exec(db_, "BEGIN; PRAGMA schema_version;", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            const QString text = QString::fromUtf8(sqlite3_errmsg(db_));
            sqlite3_close(db_);
            throw TransferError(text);
        }
    }
    ~FileReadLock() {
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    FileReadLock(const FileReadLock&) = delete;
    FileReadLock& operator=(const FileReadLock&) = delete;

private:
    sqlite3* db_ = nullptr;
};

// What any write to a rollback-journal file changes: its modification time (a page written
// before a commit and put back by a rollback moves it too), its size, or the change counter in
// bytes 24 to 27 of its header, which each commit raises. Read under a read lock.
QByteArray file_state(const QString& path) {
    std::error_code ec;
    const auto mtime = fs::last_write_time(fs_path(path), ec);
    QFile f(path);
    if (ec || !f.open(QIODevice::ReadOnly)) return {};
    return QByteArray::number(qint64(mtime.time_since_epoch().count())) + ':' + QByteArray::number(f.size()) + ':' +
           f.read(28).mid(24).toHex();
}

// A byte copy that keeps the file's modification time and permissions.
void copy_file_as_is(const QString& source, const QString& target) {
    const fs::path src = fs_path(source);
    const fs::path tmp = fs_path(target);
    std::error_code ec;
    fs::copy_file(src, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(tmp, fs::status(src).permissions(), ec);
    if (!ec) fs::last_write_time(tmp, fs::last_write_time(src), ec);
    if (ec) {
        QFile::remove(target);
        throw TransferError(QString::fromStdString(ec.message()));
    }
}

// Copies the file as one state of it without holding up the program's saves: the copy counts
// when the file is the same before and after it (a commit in between changes its state, and
// may have changed pages already copied). A copy spoilt that way is given up at once and made
// again after a pause that grows with each try, until a quiet moment comes. It is never made
// under a read lock, which would make a save wait for the whole copy: when the file keeps
// changing for TRYING_FOR, no copy is taken this time.
constexpr std::chrono::milliseconds FIRST_PAUSE{50}, LONGEST_PAUSE{5000}, PAUSE_SLICE{20};
constexpr std::chrono::minutes TRYING_FOR{10};

void copy_one_state(const QString& source, const QString& target, const std::function<bool()>& cancelled) {
    const auto until = std::chrono::steady_clock::now() + TRYING_FOR;
    std::chrono::milliseconds pause = FIRST_PAUSE;
    while (!cancelled()) {
        QByteArray before;
        {
            const FileReadLock lock(source);
            before = file_state(source);
        }
        if (live_file_copy::copy_unless_changed(source, target, cancelled)) {
            const FileReadLock lock(source);
            if (!before.isEmpty() && file_state(source) == before) return;
            QFile::remove(target);
        }
        if (std::chrono::steady_clock::now() >= until)
            throw TransferError(QStringLiteral("база всё время менялась, копия будет снята позже"));
        for (auto waited = std::chrono::milliseconds(0); waited < pause && !cancelled(); waited += PAUSE_SLICE)
            std::this_thread::sleep_for(PAUSE_SLICE);
        pause = std::min(pause * 2, LONGEST_PAUSE);
    }
}

}  // namespace

QString Backups::write_auto_backup(const AutoBackupJob& job, const std::atomic<bool>* cancel) {
    // Named so that the rotation does not count it until it has passed its check.
    const QString part = job.target + QStringLiteral(".part");
    const auto cancelled = [&] { return cancel && cancel->load(); };
    if (job.same_thread) {
        copy_file_as_is(job.source, part);
    } else {
        copy_one_state(job.source, part, cancelled);
    }
    const bool ok = !cancelled() && data_import::quick_check_ok(part, cancel);
    if (cancelled()) {
        remove_database_file(part);
        return {};
    }
    if (!ok) {
        remove_database_file(part);
        throw TransferError(DAMAGED_COPY);
    }
    move_into_place(part, job.target);
    backup_files::rotate(job.dir, job.target);
    return job.target;
}

void Backups::write_checked_snapshot(const QString& target, const Progress& progress) {
    const QString part = target + QStringLiteral(".part");
    remove_database_file(part);
    bool ok = false;
    try {
        data_import::snapshot(db_.conn(), part, progress);
        ok = progress ? data_import::quick_check_ok(part, progress) : data_import::quick_check_ok(part);
    } catch (...) {
        remove_database_file(part);
        throw;
    }
    if (!ok) {
        remove_database_file(part);
        throw TransferError(DAMAGED_COPY);
    }
    move_into_place(part, target);
}

QString Backups::recovery_snapshot(const Progress& progress, bool rotate) {
    const QString dir = backups_dir();
    make_dir(dir);
    backup_files::remove_leftovers(dir);
    const QString target = backup_files::unique_stamped_path(dir, QStringLiteral("before_import_"), clock_.now());
    write_checked_snapshot(target, progress);
    if (rotate) rotate_backups(target);
    return target;
}

void Backups::rotate_backups(const QString& newest) const { backup_files::rotate(backups_dir(), newest); }

bool Backups::is_live_file(const QString& path) const {
    const QString live = resolved(db_.path());
    const QString chosen = resolved(path);
    if (chosen == live) return true;
    std::error_code ec;
    return fs::equivalent(fs_path(chosen), fs_path(live), ec) && !ec;
}

bool Backups::is_program_file(const QString& path) const {
    const QString live = resolved(db_.path());
    const QString chosen = resolved(path);
    for (const char* tail : {"-journal", "-wal", "-shm"})
        if (chosen == live + QLatin1String(tail)) return true;
    const QFileInfo info(chosen);
    const QString folder = info.absolutePath();
    const auto same_folder = [&](const QString& dir) {
        const QString canonical = QFileInfo(dir).canonicalFilePath();
        return !canonical.isEmpty() && canonical == folder;
    };
    if (same_folder(QFileInfo(live).absolutePath()) && info.fileName() == backup_files::LOCK_FILE_NAME) return true;
    if (same_folder(backups_dir()) && backup_files::is_managed(info.fileName())) return true;
    return same_folder(QFileInfo(staging_path()).absolutePath());
}

void Backups::backup_to(const QString& chosen, const Progress& progress) {
    if (is_live_file(chosen)) throw TransferError(QStringLiteral("Выберите другой файл для резервной копии."));
    if (is_program_file(chosen)) throw TransferError(PROGRAM_FILE);
    // A manual copy cut short by a killed program is removed at the next copy or start.
    backup_files::remove_noted_parts(data_dir_);
    const QString target = resolved(chosen);
    const QString part = target + QStringLiteral(".part");
    backup_files::note_part(data_dir_, part);
    try {
        write_checked_snapshot(target, progress);
    } catch (...) {
        backup_files::forget_part(data_dir_, part);
        throw;
    }
    backup_files::forget_part(data_dir_, part);
}

void Backups::discard_staging() const { discard_staging_in(data_dir_); }

void Backups::discard_staging_in(const QString& data_dir) {
    const QString staged = staging_path_in(data_dir);
    for (const char* tail : {"", "-journal", ".chosen", ".chosen-journal"}) QFile::remove(staged + QLatin1String(tail));
    QDir().rmdir(QFileInfo(staged).absolutePath());  // only when nothing else is in it
}

namespace {

// A choice that is no database file at all gets a sentence of its own, not SQLite's guess.
void refuse_unusable_choice(const QString& chosen) {
    const QFileInfo info(chosen);
    if (info.isDir()) throw TransferError(QStringLiteral("выбрана папка, а не файл копии: «%1».").arg(chosen));
    if (!info.exists()) throw TransferError(QStringLiteral("файл не найден: «%1».").arg(chosen));
    if (info.size() == 0)
        throw TransferError(QStringLiteral("файл «%1» пустой (0 байт): в нём нет базы данных.").arg(chosen));
}

// The first "table.column" of this release's schema that `db` lacks, or empty.
QString missing_column(DB& db, DB& reference) {
    const char* columns =
        "SELECT m.name || '.' || p.name FROM sqlite_schema m, pragma_table_info(m.name) p "
        "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.rowid, p.cid";
    QSet<QString> present;
    for (const Row& r : db.all(columns)) present.insert(r.at(0).toString());
    for (const Row& r : reference.all(columns))
        if (!present.contains(r.at(0).toString())) return r.at(0).toString();
    return {};
}

}  // namespace

void Backups::check_upgradable(const QString& staged, const InstallSettings& settings, const Clock& clock) {
    const QString unfit = QStringLiteral("копия не подходит к этой версии программы: ");
    try {
        // The schema routine runs on the staged copy now, so that whatever it cannot do is
        // told before the question, not after it with the live data at stake.
        DB copy(staged, settings, clock);
        DB reference(QStringLiteral(":memory:"), settings, clock);
        const QString missing = missing_column(copy, reference);
        if (!missing.isEmpty()) throw TransferError(unfit + QStringLiteral("нет колонки ") + missing);
    } catch (const DbError& e) {
        throw TransferError(unfit + e.sqlite_text());
    }
}

QString Backups::stage_restore(const QString& chosen, const Progress& progress) {
    refuse_unusable_choice(chosen);
    const QString staged = staging_path();
    make_dir(QFileInfo(staged).absolutePath());
    if (resolved(chosen) == resolved(staged)) {
        // The staged file of an earlier restore, picked again: it is validated afresh in place.
        const QString again = staged + QStringLiteral(".chosen");
        remove_database_file(again);
        move_into_place(staged, again);
        try {
            data_import::prepare_database(again, staged, progress);
        } catch (...) {
            remove_database_file(staged);
            move_into_place(again, staged);
            throw;
        }
        remove_database_file(again);
    } else {
        remove_database_file(staged);
        try {
            data_import::prepare_database(chosen, staged, progress);
        } catch (...) {
            discard_staging();
            throw;
        }
    }
    try {
        if (!data_import::foreign_keys_ok(staged))
            throw TransferError(QStringLiteral("В копии нарушены связи данных."));
        check_upgradable(staged, settings_, clock_);
    } catch (...) {
        discard_staging();
        throw;
    }
    return staged;
}

QString Backups::replace_live(const QString& staged, const Progress& progress) {
    const QString recovery = recovery_snapshot(progress);
    if (progress) progress(0, 0);
    put_in_place(staged, recovery, progress);
    return recovery;
}

void Backups::put_in_place(const QString& staged, const QString& recovery, const Progress& progress) {
    try {
        if (progress) {
            if (db_.transaction_depth() > 0)
                throw DbError(SQLITE_MISUSE, QStringLiteral("Cannot restore inside a transaction."));
            db_.search_mirror().invalidate();
            data_import::copy_into(staged, db_.conn(), progress);
        } else {
            db_.restore_from(staged);
        }
        // An older copy gets the tables, columns and seeds of this release at once.
        db_.init_schema(settings_, clock_);
        // Whatever search index and running totals the copy brought, they are made afresh from
        // its orders.
        SearchIndex::rebuild(db_);
        RunningTotals::rebuild(db_);
    } catch (const std::exception& e) {
        QString reason = QString::fromUtf8(e.what());
        if (const auto* t = dynamic_cast<const TransferError*>(&e)) reason = t->text();
        if (const auto* d = dynamic_cast<const DbError*>(&e)) reason = d->message();
        try {
            db_.restore_from(recovery);
        } catch (const DbError& back) {
            reason +=
                QStringLiteral(" Прежняя база не вернулась (%1), она сохранена: %2").arg(back.message(), recovery);
        }
        throw TransferError(reason);
    }
}
