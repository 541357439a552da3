#pragma once
// What the start does before and after the first opening of the database file: it sets aside
// a file with a hot journal beside it, and puts a copy from the backups folder in place of a
// file that cannot be opened or is damaged. Nothing here shows anything.
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "common/install_settings.h"

class Clock;

namespace startup_recovery {

// Removes what copies cut short by a killed program left: parts in the backups folder, the
// manual backup's noted parts and the staged copy of a restore.
void remove_leftovers(const QString& data_dir);

// The database file and its journal as they were before SQLite rolled the journal into the file.
struct SetAside {
    QString database;  // backups/before_recovery_YYYYMMDD_HHMMSS_ffffff.db
    QString journal;   // the same name ending in ".journal" (backup_files::journal_copy_of)
};

// True when a journal that SQLite would roll into the file lies beside it (not empty, its
// header not zeroed).
bool has_hot_journal(const QString& db_path);

// Copies the file and its hot journal into the backups folder of `data_dir` (nothing when
// there is no hot journal) and rotates the folder. Throws TransferError when the copies cannot
// be written: the file must then not be opened.
std::optional<SetAside> set_aside_hot_journal(const QString& data_dir, const QString& db_path, const QDateTime& now);

// What the start says when it has set the pair aside.
QString set_aside_notice(const SetAside& copies);

// A copy of the backups folder offered at the start; `problem` is empty for a copy that passed
// the restore's check.
struct Choice {
    QString path;
    QString problem;
};

// The automatic copies and recovery snapshots of the backups folder, newest first by the time
// in their names, each checked.
std::vector<Choice> list_copies(const QString& data_dir);

// Puts `chosen` in place of the damaged file at `db_path`: the copy is validated and staged as a
// restore stages it, then the damaged file goes into the backups folder as
// damaged_YYYYMMDD_HHMMSS_ffffff.db (returned), its journal, if any, beside it as "….journal",
// and the staged copy takes the file's name. Throws
// TransferError with the reason; the damaged file then stays where it was.
QString restore_at_start(const QString& data_dir, const QString& db_path, const QString& chosen,
                         const InstallSettings& settings, const Clock& clock);

}  // namespace startup_recovery
