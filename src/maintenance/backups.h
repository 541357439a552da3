#pragma once
#include <QString>
#include <atomic>

#include "common/install_settings.h"
#include "maintenance/backup_files.h"
#include "maintenance/data_import.h"

class Clock;
class DB;

// Copies of the live database (automatic, chosen by the user, and the recovery snapshot taken
// before an import or a restore) and the restore of a chosen copy. Every copy written is
// checked with PRAGMA quick_check before it takes its name; a copy that fails is deleted.
class Backups {
public:
    static constexpr int KEEP = backup_files::KEEP;

    Backups(DB& db, const QString& data_dir, const Clock& clock, const InstallSettings& settings)
        : db_(db), data_dir_(data_dir), clock_(clock), settings_(settings) {}

    QString backups_dir() const;
    QString staging_path() const;

    // Copies the database file, keeping its modification time and permissions, into
    // backups/zentaro_YYYYMMDD_HHMMSS.db, then rotates the folder (backup_files::rotate).
    // Returns the copy's path; throws on any failure, before any file is removed.
    QString auto_backup();

    // The same copy in two halves, so that the long one can run off the window's thread. The
    // first checks, on the connection's thread, that the file can be copied now and names the
    // copy; it throws TransferError when it cannot. The second copies the file as one state of
    // it (a commit during the copy makes it copy again), checks the copy, gives it its name and
    // rotates; it touches no connection of the caller's. Setting `cancel` stops it and removes
    // what it wrote (it then returns an empty path).
    struct AutoBackupJob {
        QString source;  // the live database file
        QString dir;     // the backups folder
        QString target;  // the copy's final path
        // A file in write-ahead-log mode was folded back by the first half: its copy must follow
        // at once on the same thread, before the next commit goes to the log.
        bool same_thread = false;
    };
    AutoBackupJob plan_auto_backup();
    static QString write_auto_backup(const AutoBackupJob& job, const std::atomic<bool>* cancel = nullptr);
    // Snapshots the live database into backups/before_import_YYYYMMDD_HHMMSS_ffffff.db and
    // rotates the folder; without `rotate` the caller rotates (rotate_backups) once the work the
    // snapshot guards can no longer be called off, or deletes the snapshot when it is.
    QString recovery_snapshot(const Progress& progress = {}, bool rotate = true);
    void rotate_backups(const QString& newest) const;
    // Snapshots the live database into the chosen file. Throws TransferError with
    // "Выберите другой файл для резервной копии." for the live file itself, and PROGRAM_FILE
    // for a file the program keeps itself.
    void backup_to(const QString& chosen, const Progress& progress = {});
    // True when `path`, made absolute with links resolved, is the live database file.
    bool is_live_file(const QString& path) const;
    // True for the live file's journal, log and lock names, a copy the rotation manages and
    // the restore's staging folder: a copy written there would be deleted or overwritten.
    bool is_program_file(const QString& path) const;

    // The restore in two halves around the user's answer. The first validates the chosen copy,
    // stages it as restore_staging/validated.db (returned) in rollback-journal mode and runs the
    // schema routine on it; it throws TransferError with the reason of a refusal and changes
    // nothing. The second takes the recovery snapshot,
    // copies the staged database into the live connection and brings its schema up to date;
    // on failure it puts the snapshot back and throws. Returns the snapshot's path.
    QString stage_restore(const QString& chosen, const Progress& progress = {});
    QString replace_live(const QString& staged, const Progress& progress = {});
    // The second half after its recovery snapshot: copies the staged database into the live
    // file, brings its schema up to date and rebuilds its search index; on failure it puts
    // `recovery` back and throws. With `progress` the copy goes in steps of pages told to it.
    void put_in_place(const QString& staged, const QString& recovery, const Progress& progress = {});

    // Removes the staged copy of a restore; the restore calls it when it ends either way.
    void discard_staging() const;
    static void discard_staging_in(const QString& data_dir);

    // Runs the schema routine on a staged copy and checks that it then has every column of this
    // release; throws TransferError with the reason when it cannot be brought up to date.
    static void check_upgradable(const QString& staged, const InstallSettings& settings, const Clock& clock);
    static QString staging_path_in(const QString& data_dir);

private:
    // Writes a snapshot to a temporary name beside `target`, checks it and renames it.
    void write_checked_snapshot(const QString& target, const Progress& progress);

    DB& db_;
    QString data_dir_;
    const Clock& clock_;
    InstallSettings settings_;
};

// A manual backup's target that the program keeps itself.
inline const QString PROGRAM_FILE = QStringLiteral(
    "Этот файл программа ведёт сама (журнал или блокировка базы, копия в папке backups, копия для "
    "восстановления): она удалит или перезапишет его. Выберите другой файл для резервной копии.");

// The text of a copy that failed its check after it was written.
inline const QString DAMAGED_COPY =
    QStringLiteral("Записанная копия не прошла проверку целостности и удалена. Возможно, повреждена текущая база.");
