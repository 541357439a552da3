// Copies against careless and hostile moments: targets the program keeps itself, copies in
// write-ahead-log mode, what a killed copy leaves, a file locked by another program, and the
// restore's choices that are no usable copy at all.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "maintenance/backup_files.h"
#include "maintenance/data_import.h"
#include "maintenance/startup_recovery.h"
#include "maintenance_fixture.h"
#include "support/small_disk.h"

namespace {

// Bytes 18 and 19 of an SQLite header hold the write and read format versions, both 2 in
// write-ahead-log mode. Reading them raw leaves the file alone, whereas opening it as a database
// could create the very companions these tests look for. A file too short for them gives false.
bool wal_header(const QString& path) { return file_bytes(path).mid(18, 2) == QByteArray("\x02\x02", 2); }

// Returns full paths, so that a failed check can print what was found; an empty list means that
// nothing lies beside the file.
QStringList sqlite_companions(const QString& path) {
    QStringList out;
    for (const char* tail : {"-wal", "-shm", "-journal"})
        if (QFileInfo::exists(path + QLatin1String(tail))) out << path + QLatin1String(tail);
    return out;
}

}  // namespace

TEST(BackupTargets, TheProgramsOwnFilesAreRefusedAndOthersTaken) {
    MaintenanceTest t;
    const QString live = t.tdb.path();
    const QString backups = t.backups.backups_dir();
    // The folders exist beforehand, so a refused target is refused for its name and not for want
    // of a folder, and the permitted ones can be written.
    QDir().mkpath(backups);
    QDir().mkpath(t.path_in(QStringLiteral("restore_staging")));
    QDir().mkpath(t.path_in(QStringLiteral("elsewhere")));
    // Folder and name decide together: a dated copy name is refused in backups/ but taken in
    // elsewhere/. The path through backups/.. reaches a refused file by a detour, so comparing the
    // text of the paths would not be enough.
    const struct {
        QString target;
        bool refused;
    } cases[] = {
        {live + "-journal", true},
        {live + "-wal", true},
        {live + "-shm", true},
        {t.path_in(QStringLiteral("zentaro_crm.lock")), true},
        {QDir(backups).filePath(QStringLiteral("zentaro_20261220_090000.db")), true},
        {QDir(backups).filePath(QStringLiteral("before_import_20261220_090000_000001.db")), true},
        {QDir(backups).filePath(QStringLiteral("before_restore_20261220_090000_000001.db")), true},
        {QDir(backups).filePath(QStringLiteral("before_recovery_20261220_090000_000001.journal")), true},
        {QDir(backups).filePath(QStringLiteral("zentaro_20261220_090000.db.part")), true},
        {t.path_in(QStringLiteral("restore_staging/validated.db")), true},
        {t.path_in(QStringLiteral("backups/../zentaro_crm.db-journal")), true},
        // The same names in another folder, and a name of one's own in backups/, are ordinary files.
        {t.path_in(QStringLiteral("elsewhere/zentaro_crm.db-journal")), false},
        {t.path_in(QStringLiteral("elsewhere/zentaro_20261220_090000.db")), false},
        {QDir(backups).filePath(QStringLiteral("моя_копия.db")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        // Stays "written" only if backup_to returns normally, so one comparison covers both the
        // refusal with its exact text and the success.
        QString outcome = QStringLiteral("written");
        try {
            t.backups.backup_to(c.target);
        } catch (const TransferError& e) {
            outcome = e.text();
        }
        EXPECT_EQ(outcome, c.refused ? PROGRAM_FILE : QStringLiteral("written"));
        // A refusal has to come before anything is created at the target.
        EXPECT_EQ(QFileInfo::exists(c.target), !c.refused);
        if (!c.refused) {
            EXPECT_TRUE(data_import::quick_check_ok(c.target));
        }
    }
    EXPECT_TRUE(sqlite_companions(live).isEmpty());
}

TEST(WalCopies, AChosenWalCopyIsRestoredAsARollbackFileAndLeavesNothingBesideAnyFile) {
    MaintenanceTest t;
    const QString copy = t.path_in(QStringLiteral("wal_copy.db"));
    t.backups.backup_to(copy);
    run_sql(copy,
            "PRAGMA journal_mode=WAL; PRAGMA page_size=8192; VACUUM; "
            "INSERT INTO settings(key, value) VALUES('from_copy', 'yes');");
    ASSERT_TRUE(wal_header(copy));
    // Closing the last connection folds the log into the file and removes it. The test relies on
    // this starting point: companions found later must then come from the restore.
    ASSERT_TRUE(sqlite_companions(copy).isEmpty());
    const QByteArray chosen = file_bytes(copy);

    const QString staged = t.backups.stage_restore(copy);
    EXPECT_FALSE(wal_header(staged));
    // The user's chosen file is only a source. Switching it out of write-ahead-log mode in place
    // would change its bytes, so the conversion may touch the staged copy alone.
    EXPECT_EQ(file_bytes(copy), chosen);
    EXPECT_TRUE(sqlite_companions(copy).isEmpty()) << sqlite_companions(copy).join(' ').toStdString();
    // The staged file is what replaces the live data, so staging is discarded only after
    // replace_live has returned.
    t.backups.replace_live(staged);
    t.backups.discard_staging();

    // The key exists only in the chosen copy, so finding it proves that the contents were taken
    // over along with the change of mode. "delete" is SQLite's name for its usual rollback
    // journal.
    EXPECT_EQ(t.db().scalar("SELECT value FROM settings WHERE key = 'from_copy'").toString(), QStringLiteral("yes"));
    EXPECT_EQ(t.db().scalar("PRAGMA journal_mode").toString(), QStringLiteral("delete"));
    EXPECT_FALSE(wal_header(t.tdb.path()));
    // Every copy after it is a rollback file with nothing beside it.
    const QString manual = t.path_in(QStringLiteral("after.db"));
    t.backups.backup_to(manual);
    const QString automatic = t.backups.auto_backup();
    const QString snapshot = t.backups.recovery_snapshot();
    for (const QString& p : {t.tdb.path(), manual, automatic, snapshot}) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_FALSE(wal_header(p));
        EXPECT_TRUE(sqlite_companions(p).isEmpty());
    }
    // A live file some earlier release left in write-ahead-log mode goes back at the next start.
    t.db().scalar("PRAGMA journal_mode=WAL");
    // Write-ahead-log mode is stored in the file and outlasts the connection, so merely opening it
    // again would not bring "delete" back; the start has to switch it.
    t.tdb.reopen();
    EXPECT_EQ(t.db().scalar("PRAGMA journal_mode").toString(), QStringLiteral("delete"));
}

TEST(Leftovers, WhatAKilledCopyLeftGoesAtTheNextCopyOrStartAndTheStagedCopyWhenTheRestoreEnds) {
    MaintenanceTest t;
    const QString backups = t.backups.backups_dir();
    QDir().mkpath(backups);
    // Three leftovers under names the program gives its own copies, one of them the journal of a
    // part file. Their names alone are enough to recognise them in backups/.
    const QStringList killed = {QStringLiteral("before_import_20261219_090000_000001.db.part"),
                                QStringLiteral("before_import_20261219_090000_000001.db.part-journal"),
                                QStringLiteral("zentaro_20261219_090000.db.part")};
    for (const QString& name : killed) write_bytes(QDir(backups).filePath(name), "half");
    // Ends in .part as well, but its name is not one of the program's, so it must outlive the
    // cleaning.
    write_bytes(QDir(backups).filePath(QStringLiteral("мой.db.part")), "not ours");
    const QString snapshot = t.backups.recovery_snapshot();
    // Taking the snapshot did the cleaning: only the new copy and the user's file remain.
    EXPECT_EQ(files_in(backups), (QStringList{QFileInfo(snapshot).fileName(), QStringLiteral("мой.db.part")}));

    // A manual copy killed halfway: its part is known by name and goes at the next copy.
    const QString target = t.path_in(QStringLiteral("elsewhere.db"));
    // Outside backups/ a part file cannot be told from a user's own by its name, so it is noted in
    // the data folder first. The next copy, though it goes to another target, finds the note and
    // removes the part with its journal.
    backup_files::note_part(t.dir(), target + ".part");
    write_bytes(target + ".part", "half");
    write_bytes(target + ".part-journal", "half");
    t.backups.backup_to(t.path_in(QStringLiteral("other.db")));
    EXPECT_FALSE(QFileInfo::exists(target + ".part"));
    EXPECT_FALSE(QFileInfo::exists(target + ".part-journal"));
    // ... or at the next start.
    backup_files::note_part(t.dir(), target + ".part");
    write_bytes(target + ".part", "half");
    write_bytes(QDir(backups).filePath(killed[0]), "half");
    // A start has to clear three kinds at once: the noted part, the one in backups/, and a staged
    // copy that a killed restore left whole. The staging folder is made here because no restore
    // has run in this test.
    QDir().mkpath(QFileInfo(t.backups.staging_path()).absolutePath());
    write_bytes(t.backups.staging_path(), "a whole copy of the data");
    startup_recovery::remove_leftovers(t.dir());
    EXPECT_FALSE(QFileInfo::exists(target + ".part"));
    EXPECT_FALSE(QFileInfo::exists(QDir(backups).filePath(killed[0])));
    EXPECT_FALSE(QFileInfo::exists(t.backups.staging_path()));
    // The record of copies under way must go too, once there is nothing left to remove.
    EXPECT_FALSE(QFileInfo::exists(t.path_in(QStringLiteral("copies_in_progress"))));
}

TEST(BusyCopies, ACopyWaitsAsLongAsASaveThenSaysBusyAndLeavesNothing) {
    MaintenanceTest t;
    const QString chosen = t.path_in(QStringLiteral("chosen.db"));
    t.backups.backup_to(chosen);
    const QString busy = DbError::explanation(SQLITE_BUSY);
    // Each case names the file to lock, the copy that needs to read it, and the paths that must
    // not exist afterwards. The snapshot has no such paths because its name is made up at the
    // moment of copying; the search for "before_" below covers it.
    const struct {
        const char* name;
        QString locked;
        std::function<void()> copy;
        QStringList must_not_exist;
    } cases[] = {
        {"manual backup",
         t.tdb.path(),
         [&] { t.backups.backup_to(t.path_in(QStringLiteral("manual.db"))); },
         {t.path_in(QStringLiteral("manual.db")), t.path_in(QStringLiteral("manual.db.part"))}},
        {"snapshot before an import or a restore", t.tdb.path(), [&] { t.backups.recovery_snapshot(); }, {}},
        {"staging of a restore", chosen, [&] { t.backups.stage_restore(chosen); }, {t.backups.staging_path()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OtherConnection other(c.locked);
        // An exclusive transaction in rollback mode keeps readers out too, so the copy cannot even
        // begin to read its source.
        ASSERT_EQ(other.run("BEGIN EXCLUSIVE; INSERT INTO settings(key, value) VALUES('held', 'x');"), SQLITE_OK);
        QString outcome;
        // A copy may fail with either error type. Both are reduced to their text, which has to
        // open with the same explanation of a busy file.
        try {
            c.copy();
        } catch (const TransferError& e) {
            outcome = e.text();
        } catch (const DbError& e) {
            outcome = e.message();
        }
        EXPECT_TRUE(outcome.startsWith(busy)) << outcome.toStdString();
        for (const QString& p : c.must_not_exist) EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
        EXPECT_TRUE(files_in(t.backups.backups_dir()).filter(QStringLiteral("before_")).isEmpty());
        // Frees the file for the next case, since two of them lock the live one, and takes back
        // the 'held' row so that it can be inserted again.
        other.run("ROLLBACK");
    }
}

TEST(RestoreChoices, NoUsableCopyIsToldInWordsBeforeTheQuestion) {
    MaintenanceTest t;
    const QString folder = t.path_in(QStringLiteral("a_folder.db"));
    QDir().mkpath(folder);
    const QString empty = t.path_in(QStringLiteral("empty.db"));
    write_bytes(empty, {});
    // A copy with every column the check asks for, but not one the program's own indexes need.
    const QString without_manager = t.path_in(QStringLiteral("no_manager.db"));
    t.backups.backup_to(without_manager);
    // The index has to go first, because SQLite refuses to drop a column that an index still uses.
    run_sql(without_manager, "DROP INDEX repairs_by_manager; ALTER TABLE repairs DROP COLUMN manager_id;");
    const QString without_priority = t.path_in(QStringLiteral("no_priority.db"));
    t.backups.backup_to(without_priority);
    run_sql(without_priority, "ALTER TABLE repairs DROP COLUMN priority;");
    // Both unfit copies get this opening and then differ: a missing priority is named by the check
    // of the columns, a missing manager_id in the database's own English words.
    const QString unfit = QStringLiteral("копия не подходит к этой версии программы: ");
    const struct {
        QString chosen;
        QString reason;
    } cases[] = {
        {folder, QStringLiteral("выбрана папка, а не файл копии: «%1».").arg(folder)},
        {t.path_in(QStringLiteral("gone.db")),
         QStringLiteral("файл не найден: «%1».").arg(t.path_in(QStringLiteral("gone.db")))},
        {empty, QStringLiteral("файл «%1» пустой (0 байт): в нём нет базы данных.").arg(empty)},
        {without_manager, unfit + QStringLiteral("no such column: manager_id")},
        {without_priority, unfit + QStringLiteral("нет колонки repairs.priority")},
    };
    // Choosing a bad copy must leave the live data as it was, so the digest is compared again
    // after each case.
    const QByteArray live = digest(t.tdb.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // Starts empty, so a copy accepted by mistake fails the comparison of texts as well.
        QString outcome;
        try {
            t.backups.stage_restore(c.chosen);
        } catch (const TransferError& e) {
            outcome = e.text();
        }
        EXPECT_EQ(outcome, c.reason);
        EXPECT_FALSE(QFileInfo::exists(t.backups.staging_path()));
        EXPECT_EQ(digest(t.tdb.path()), live);
    }
}

TEST(RestoreChoices, AFullDiskIsToldInWordsFirst) {
    MaintenanceTest t;
    SmallDisk disk("size=256k");
    // Mounting may not be possible or permitted on the machine that runs the tests, and then there
    // is nothing to check.
    if (!disk.mounted) GTEST_SKIP() << "no small file system can be mounted here";
    // The chosen copy is bigger than what is left on the disk that holds the staging folder.
    const QString chosen = t.path_in(QStringLiteral("big.db"));
    t.backups.backup_to(chosen);
    // A blob of 400000 bytes cannot fit on a disk of 256 KiB, which is 262144 bytes, even when
    // that is empty. The chosen copy itself lies on the ordinary disk.
    run_sql(chosen, "INSERT INTO settings(key, value) VALUES('big', zeroblob(400000));");
    const QString data_dir = disk.path(QStringLiteral("data"));
    QDir().mkpath(data_dir);
    // A second Backups over the same live database, with its data folder on the small disk: only
    // the staging runs out of room.
    Backups on_disk(t.db(), data_dir, t.tdb.clock, t.settings);
    QString outcome;
    try {
        on_disk.stage_restore(chosen);
    } catch (const TransferError& e) {
        outcome = e.text();
    }
    // The explanation in words comes first and SQLite's own message closes the text, so both ends
    // are checked.
    EXPECT_TRUE(outcome.startsWith(DbError::explanation(SQLITE_FULL))) << outcome.toStdString();
    EXPECT_TRUE(outcome.endsWith(QStringLiteral("database or disk is full"))) << outcome.toStdString();
    // The part that did fit must not stay behind and go on filling the disk.
    EXPECT_FALSE(QFileInfo::exists(on_disk.staging_path()));
}
