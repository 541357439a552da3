#pragma once
// The names of the copies in the backups folder and what may happen to them: which ones the
// rotation manages, which ones go, and what a copy cut short leaves behind.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace backup_files {

// The lock file of the data folder (held by the running program).
inline const QString LOCK_FILE_NAME = QStringLiteral("zentaro_crm.lock");

// How many copies of each kind the rotation keeps.
constexpr int KEEP = 14;

enum class Kind { None, Automatic, Recovery };

// A file name of the backups folder as the rotation reads it: the kind of copy and the time
// in its name as digits that sort as time does (YYYYMMDDHHMMSS and microseconds, if any).
struct CopyName {
    Kind kind = Kind::None;
    QString stamp;
};

// "zentaro_YYYYMMDD_HHMMSS.db" is an automatic copy; "before_import_", "before_restore_" and
// "before_recovery_" followed by YYYYMMDD_HHMMSS (and _ffffff) and ".db" are recovery snapshots.
// Anything else (a file put there by hand, a kept damaged file) is no copy of the rotation's.
CopyName parse(const QString& file_name);

// True for a name the rotation manages, and for what SQLite or a copy in progress keeps
// beside such a file ("-journal", "-wal", "-shm", ".part", ".part-journal", the ".journal" set
// aside with it).
bool is_managed(const QString& file_name);

// Where the journal set aside with a recovery copy is kept: "….db" becomes "….journal", a name
// SQLite never rolls into anything by itself.
QString journal_copy_of(const QString& copy_path);

// Keeps the KEEP newest automatic copies and, apart from them, the KEEP newest recovery
// snapshots, ordered by the time in their names; a snapshot's journal goes with it. `keep` (the
// copy just written) is never deleted, whatever the time in its name says.
void rotate(const QString& dir, const QString& keep = {});

// Removes what a copy cut short left in the folder: "*.part" and "*.part-journal" of the
// program's own names.
void remove_leftovers(const QString& dir);

// The manual backup's targets cut short: written down before the copy starts and removed at
// the next copy or the next start (the list lives in the data folder).
void note_part(const QString& data_dir, const QString& part);
void forget_part(const QString& data_dir, const QString& part);
void remove_noted_parts(const QString& data_dir);

// A path in `dir` not yet taken: prefix + `now` as YYYYMMDD_HHMMSS_ffffff + ".db". QDateTime stops
// at milliseconds; the last three digits come from the system clock, and a name already taken
// moves on by a microsecond.
QString unique_stamped_path(const QString& dir, const QString& prefix, const QDateTime& now);

}  // namespace backup_files
