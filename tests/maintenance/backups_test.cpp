/*
 * Runs Backups against a real SQLite file: automatic copies, snapshots, manual copies and the
 * checks that a chosen copy must pass before a restore. Each test builds its own MaintenanceTest,
 * whose clock starts at 20261220_103000, so file names can be compared exactly. An automatic copy
 * can be split in two: plan_auto_backup fixes the target name, and write_auto_backup then works
 * from that job, on another thread if need be. Results are read from folder listings, digests and
 * queries on the copies, since a failed or cancelled step must leave no stray file.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QRegularExpression>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "maintenance/data_import.h"
#include "maintenance_fixture.h"

namespace {

void set_mtime(const QString& path, const QDateTime& t) {
    QFile f(path);
    // Qt sets a file time through an open handle. ReadWrite keeps the content, where WriteOnly
    // alone would truncate it.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

// Fills the backups folder with `n` good copies of the live database, alternating automatic
// copies and recovery snapshots, one day apart, the oldest first.
QStringList fill_backups(MaintenanceTest& t, int n) {
    const QString dir = t.backups.backups_dir();
    QDir().mkpath(dir);
    const QString seed = t.path_in(QStringLiteral("seed.db"));
    t.backups.backup_to(seed);
    QStringList names;
    for (int i = 0; i < n; ++i) {
        // The day is i + 1 in two digits: i = 0 gives zentaro_20260101_090000.db, i = 1 gives
        // before_import_20260102_090000_000001.db. So n = 14 yields seven of each kind, and past n
        // = 31 the names stop being real dates.
        const QString name =
            i % 2 ? QStringLiteral("before_import_202601%1_090000_000001.db").arg(i + 1, 2, 10, QChar('0'))
                  : QStringLiteral("zentaro_202601%1_090000.db").arg(i + 1, 2, 10, QChar('0'));
        const QString path = QDir(dir).filePath(name);
        QFile::copy(seed, path);
        set_mtime(path, QDateTime(QDate(2026, 1, 1).addDays(i), QTime(9, 0)));
        names << name;
    }
    return names;
}

}  // namespace

// The folder starts with 7 automatic copies, 7 snapshots and 2 foreign files, and must hold all 16
// and the new copy afterwards. If the kinds were counted together, 15 files would already be over
// the limit of 14.
TEST(Backups, AutomaticCopyKeepsTimeAndModeAndNeverCountsForeignFiles) {
    MaintenanceTest t;
    const QStringList old = fill_backups(t, 14);
    // A file that is no copy of the rotation's is never counted or removed.
    write_bytes(QDir(t.backups.backups_dir()).filePath(QStringLiteral("notes.txt")), "x");
    write_bytes(QDir(t.backups.backups_dir()).filePath(QStringLiteral("мой_архив.db")), "x");
    // Under the common umask of 022 a new file gets 0644, so finding 0640 on the copy means that
    // the mode was carried over.
    std::filesystem::permissions(t.tdb.path().toStdString(), std::filesystem::perms(0640));

    const QString copy = t.backups.auto_backup();

    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("zentaro_20261220_103000.db"));
    EXPECT_EQ(digest(copy), digest(t.tdb.path()));
    EXPECT_EQ(QFileInfo(copy).lastModified(), QFileInfo(t.tdb.path()).lastModified());
    EXPECT_EQ(std::filesystem::status(copy.toStdString()).permissions(), std::filesystem::perms(0640));
    // Seven automatic copies and seven snapshots: nothing reaches fourteen of a kind.
    QStringList expected = old;
    expected << QFileInfo(copy).fileName() << QStringLiteral("notes.txt") << QStringLiteral("мой_архив.db");
    expected.sort();
    EXPECT_EQ(files_in(t.backups.backups_dir()), expected);
}

namespace {

// A copy file under a given name whose modification time says nothing of when it was made.
void put_copy(const QString& dir, const QString& name, const QDateTime& mtime) {
    write_bytes(QDir(dir).filePath(name), "copy");
    // Set after the write, which would otherwise move the time again.
    set_mtime(QDir(dir).filePath(name), mtime);
}

}  // namespace

// Takes one automatic copy in a prepared folder and counts what is left of each kind. Each kind
// has its own limit of 14, and an automatic copy trims both: 30 imports shrink to 14 although no
// snapshot is taken here. Twenty daily copies and the new one make 21, so the 7 oldest go.
TEST(Backups, RotationKeepsFourteenOfEachKindByTheTimeInTheirNames) {
    const QDateTime long_ago(QDate(2020, 1, 1), QTime(0, 0));
    const QDateTime just_now = QDateTime::currentDateTime();
    const struct {
        const char* name;
        int daily, imports;
        int daily_left, imports_left;
    } cases[] = {
        {"seven daily copies, then fourteen imports", 7, 14, 7 + 1, 14},
        {"thirty imports push out no daily copy", 3, 30, 3 + 1, 14},
        {"twenty daily copies, two imports", 20, 2, 14, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceTest t;
        const QString dir = t.backups.backups_dir();
        QDir().mkpath(dir);
        // The automatic copies carry the database's old modification time, the snapshots a new one:
        // the time in the name alone orders them.
        for (int i = 0; i < c.daily; ++i)
            put_copy(dir, QStringLiteral("zentaro_202611%1_090000.db").arg(i + 1, 2, 10, QChar('0')), long_ago);
        // The seconds carry the order: i = 0 is 10:00:00 and i = 29 is 10:00:29.
        for (int i = 0; i < c.imports; ++i)
            put_copy(dir, QStringLiteral("before_import_20261219_1000%1_000001.db").arg(i, 2, 10, QChar('0')),
                     just_now);
        const QString copy = t.backups.auto_backup();
        set_mtime(copy, long_ago);
        const QStringList left = files_in(dir);
        EXPECT_TRUE(left.contains(QFileInfo(copy).fileName()));
        EXPECT_EQ(left.filter(QRegularExpression(QStringLiteral("^zentaro_"))).size(), c.daily_left);
        EXPECT_EQ(left.filter(QRegularExpression(QStringLiteral("^before_import_"))).size(), c.imports_left);
        // What went is the oldest by name.
        EXPECT_EQ(left.contains(QStringLiteral("zentaro_20261101_090000.db")), c.daily_left == c.daily + 1);
        // The first file survives exactly when nothing had to go: 14 == 14 keeps it, while 14 ==
        // 30 is false, so it must be gone.
        EXPECT_EQ(left.contains(QStringLiteral("before_import_20261219_100000_000001.db")),
                  c.imports_left == c.imports);
    }
}

// Ordering by name alone would delete the new copy at once, because 20261220 sorts before the
// names from 2030. The file just written is exempt, and the oldest of the others goes in its
// place. This holds for auto_backup and recovery_snapshot alike.
TEST(Backups, TheCopyJustWrittenIsNeverTheOneDeletedAndSnapshotsRotateWhenWritten) {
    MaintenanceTest t;
    const QString dir = t.backups.backups_dir();
    QDir().mkpath(dir);
    // Copies from a time the clock was set ahead: the new copy's name is the oldest.
    const QDateTime ahead(QDate(2030, 1, 1), QTime(9, 0));
    for (int i = 0; i < 14; ++i) {
        put_copy(dir, QStringLiteral("zentaro_203001%1_090000.db").arg(i + 1, 2, 10, QChar('0')), ahead);
        put_copy(dir, QStringLiteral("before_restore_203001%1_090000_000000.db").arg(i + 1, 2, 10, QChar('0')), ahead);
    }
    // A recovery copy of the start and the journal set aside with it go together.
    put_copy(dir, QStringLiteral("before_recovery_20200101_090000_000000.db"), ahead);
    put_copy(dir, QStringLiteral("before_recovery_20200101_090000_000000.journal"), ahead);

    const QString copy = t.backups.auto_backup();
    const QString snapshot = t.backups.recovery_snapshot();
    const QStringList left = files_in(dir);
    EXPECT_TRUE(left.contains(QFileInfo(copy).fileName()));
    EXPECT_TRUE(left.contains(QFileInfo(snapshot).fileName()));
    EXPECT_FALSE(left.contains(QStringLiteral("zentaro_20300101_090000.db")));
    EXPECT_FALSE(left.contains(QStringLiteral("before_restore_20300101_090000_000000.db")));
    EXPECT_FALSE(left.contains(QStringLiteral("before_recovery_20200101_090000_000000.journal")));
    // Automatic copies: 14 + 1 new - 1 = 14. Snapshots share one limit whatever follows before_ in
    // their names: 14 + 1 recovery copy + 1 new - 2 = 14. A total of 28 leaves no room for a stray
    // journal.
    EXPECT_EQ(left.size(), 28);
}

TEST(Backups, TheAutomaticCopyWaitsForAWriterAndCanBeCalledOff) {
    MaintenanceTest t;
    const Backups::AutoBackupJob job = t.backups.plan_auto_backup();
    EXPECT_EQ(job.target, QDir(t.backups.backups_dir()).filePath(QStringLiteral("zentaro_20261220_103000.db")));

    // Another connection is writing: the copy, on a thread, starts only once that commit is done.
    OtherConnection writer(t.tdb.path());
    // Outside write-ahead mode an exclusive lock keeps other connections from reading too, so the
    // copy has to wait. The timeout expected below is therefore the passing result.
    ASSERT_EQ(writer.run("BEGIN EXCLUSIVE"), SQLITE_OK);
    ASSERT_EQ(writer.run("INSERT INTO settings(key, value) VALUES('marker', 'written')"), SQLITE_OK);
    auto copy = std::async(std::launch::async, [&] { return Backups::write_auto_backup(job); });
    EXPECT_EQ(copy.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_TRUE(files_in(t.backups.backups_dir()).isEmpty());
    ASSERT_EQ(writer.run("COMMIT"), SQLITE_OK);
    EXPECT_EQ(copy.get(), job.target);
    // The marker was committed while the copy was waiting, so finding it proves that the file was
    // read after the commit.
    OtherConnection taken(job.target);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(taken.db, "SELECT value FROM settings WHERE key = 'marker'", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "written");
    sqlite3_finalize(st);

    // Called off: nothing of it stays; nor does a copy cut short by a program that was killed.
    write_bytes(QDir(t.backups.backups_dir()).filePath(QStringLiteral("zentaro_20261219_090000.db.part")), "x");
    // Gives the cancelled job a target other than the copy already made, so that the listing below
    // can tell them apart.
    t.tdb.clock.advance(60);
    const std::atomic<bool> cancel{true};
    EXPECT_TRUE(Backups::write_auto_backup(t.backups.plan_auto_backup(), &cancel).isEmpty());
    EXPECT_EQ(files_in(t.backups.backups_dir()), QStringList{QStringLiteral("zentaro_20261220_103000.db")});
}

// Looks for a torn copy, with some pages from before a commit and some from after it. All 1000
// rows share one generation in any committed state, so a sound copy has 1 distinct value, while a
// mix of generations 7 and 8 would count 2.
TEST(Backups, TheAutomaticCopyIsOneStateOfTheFileWhileAnotherConnectionKeepsCommitting) {
    MaintenanceTest t;
    // 4 MB in 1000 rows; every commit of the writer rewrites all of them with a new generation.
    OtherConnection writer(t.tdb.path());
    sqlite3_busy_timeout(writer.db, 5000);
    ASSERT_EQ(writer.run("CREATE TABLE bulk(id INTEGER PRIMARY KEY, generation INTEGER, data BLOB);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                         "INSERT INTO bulk SELECT i, 0, randomblob(4000) FROM n;"),
              SQLITE_OK);
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    // Commit after commit, with a breath between them as a busy front desk would leave.
    std::thread writing([&] {
        while (!stop) {
            if (writer.run("UPDATE bulk SET generation = generation + 1, data = randomblob(4000)") == SQLITE_OK)
                ++commits;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Stops and joins the writer on every return, including that of a failed ASSERT, because
    // destroying a joinable std::thread ends the program. Declared after everything the thread
    // uses, it is destroyed first, while writer, stop and commits still exist.
    struct Join {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join() {
            stop = true;
            thread.join();
        }
    } join{stop, writing};
    for (int i = 0; i < 6; ++i) {
        // Names go down to the second, so each pass needs a new time to get its own file.
        t.tdb.clock.advance(1);
        const QString copy = Backups::write_auto_backup(t.backups.plan_auto_backup());
        OtherConnection taken(copy);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(taken.db, "SELECT COUNT(DISTINCT generation) FROM bulk", -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 1) << "copy " << i;
        sqlite3_finalize(st);
    }
    EXPECT_GT(commits.load(), 0);
}

// The listing is taken before the damage and compared after each failed attempt. It shows both
// that the bad copy was dropped and that the failure removed no older file.
TEST(Backups, ACopyOfADamagedLiveFileIsDroppedAndEveryGoodCopyStays) {
    MaintenanceTest t;
    const QStringList old = fill_backups(t, 14);
    QStringList before = files_in(t.backups.backups_dir());
    damage_pages(t.tdb.path());

    EXPECT_THROW(t.backups.auto_backup(), TransferError);
    EXPECT_EQ(files_in(t.backups.backups_dir()), before);
    // The live connection reads the file, not the pages it still holds from before the damage.
    sqlite3_db_release_memory(t.tdb.db().conn());
    EXPECT_THROW(t.backups.recovery_snapshot(), std::exception);
    EXPECT_EQ(files_in(t.backups.backups_dir()), before);
}

// The clock stands still between the two snapshots, so both names share 20261220_103000 and the
// six digits after it must differ. With names cut to the second, the later snapshot would land on
// the earlier one.
TEST(Backups, RecoverySnapshotsHaveMicrosecondNamesAndNeverOverwriteEachOther) {
    MaintenanceTest t;
    const QString a = t.backups.recovery_snapshot();
    const QString b = t.backups.recovery_snapshot();
    const QRegularExpression name(QStringLiteral("^before_import_20261220_103000_\\d{6}\\.db$"));
    EXPECT_TRUE(name.match(QFileInfo(a).fileName()).hasMatch()) << a.toStdString();
    EXPECT_TRUE(name.match(QFileInfo(b).fileName()).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
    EXPECT_TRUE(data_import::quick_check_ok(a));
    EXPECT_EQ(files_in(t.backups.backups_dir()).size(), 2);  // nothing half-written left beside them
}

// Writing a backup over the live database would destroy the very data it should save, so the
// refusal must recognise the file itself and not the spelling of its path.
TEST(Backups, ManualBackupRefusesTheLiveFileByAnyNameAndReplacesAnythingElse) {
    MaintenanceTest t;
    const QString live = t.tdb.path();
    QFile::link(live, t.path_in(QStringLiteral("link.db")));
    QDir().mkpath(t.path_in(QStringLiteral("sub")));
    // A hard link is a full name of its own: resolving the path does not lead back to the live
    // name, so only the identity of the file gives it away.
    std::filesystem::create_hard_link(live.toStdString(), t.path_in(QStringLiteral("hard.db")).toStdString());
    for (const QString& same : {live, t.path_in(QStringLiteral("sub/../zentaro_crm.db")),
                                t.path_in(QStringLiteral("link.db")), t.path_in(QStringLiteral("hard.db"))}) {
        try {
            t.backups.backup_to(same);
            ADD_FAILURE() << same.toStdString();
        } catch (const TransferError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Выберите другой файл для резервной копии."));
        }
    }

    t.add_order(QStringLiteral("ZT-0001"), t.add_customer(QStringLiteral("Иванов"), QStringLiteral("+7 900")));
    const QString target = t.path_in(QStringLiteral("sub/копия.db"));
    write_bytes(target, "not a database at all");
    t.backups.backup_to(target);
    EXPECT_EQ(query_file(target, "SELECT group_concat(ticket_no) FROM repairs"), QStringLiteral("ZT-0001"));
    EXPECT_TRUE(data_import::quick_check_ok(target));
    EXPECT_EQ(files_in(t.path_in(QStringLiteral("sub"))), QStringList{QStringLiteral("копия.db")});
}

// ---- Validation of a chosen copy ----

struct Refusal {
    const char* name;
    const char* script;  // run on a good copy; empty: the bytes are replaced instead
    QString reason;
};

// Each case spoils one thing in a good copy. For a schema fault the text ends with the table, view
// or trigger concerned; a missing column is reported under its table, so dropping phone gives
// customers. Customer 999 does not exist, and that row can only be inserted on a connection that
// does not enforce foreign keys.
TEST(Restore, EachRefusalNamesItsReasonAndChangesNothing) {
    const QString foreign = QStringLiteral("Это не совместимая резервная копия Zentaro CRM: ");
    const Refusal cases[] = {
        {"no settings table", "DROP TABLE settings;", foreign + "settings"},
        {"a required column missing", "ALTER TABLE customers DROP COLUMN phone;", foreign + "customers"},
        {"users is a view", "ALTER TABLE users RENAME TO people; CREATE VIEW users AS SELECT * FROM people;",
         foreign + "users"},
        {"a trigger", "CREATE TRIGGER wipe AFTER INSERT ON customers BEGIN DELETE FROM repairs; END;",
         foreign + "wipe"},
        {"a view", "CREATE VIEW debts AS SELECT * FROM repairs;", foreign + "debts"},
        {"broken reference",
         "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, updated_at) "
         "VALUES('ZT-0009', 999, 'Ноутбук', 'x', 'Новый', '2026-01-01', '', '');",
         QStringLiteral("В базе нарушены связи между записями.")},
        {"no active administrator", "UPDATE users SET active = 0 WHERE role = 'admin';",
         QStringLiteral("В копии нет активного администратора.")},
        {"damaged pages", "", QStringLiteral("Файл базы повреждён.")},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceTest t;
        const QString copy = t.path_in(QStringLiteral("chosen.db"));
        t.backups.backup_to(copy);
        // An empty script has a zero as its first character, which sends the case to damage_pages.
        if (*c.script)
            run_sql(copy, c.script);
        else
            damage_pages(copy);
        const QByteArray chosen_before = digest(copy);
        const QByteArray live_before = digest(t.tdb.path());
        try {
            t.backups.stage_restore(copy);
            ADD_FAILURE() << "accepted";
        } catch (const TransferError& e) {
            EXPECT_EQ(e.text(), c.reason);
        }
        EXPECT_EQ(digest(copy), chosen_before);
        EXPECT_EQ(digest(t.tdb.path()), live_before);
        // backup_to did not create this folder for a target elsewhere, so its absence means that
        // no snapshot was taken for a refused copy.
        EXPECT_FALSE(QFileInfo::exists(t.backups.backups_dir()));
    }
}

TEST(Restore, AFileThatIsNoDatabaseFailsWithSqlitesText) {
    MaintenanceTest t;
    const QString copy = t.path_in(QStringLiteral("chosen.db"));
    // SQLite knows a database by the fixed header at its start, which these bytes lack, so its own
    // message comes through.
    write_bytes(copy, QByteArray(8192, 'z'));
    try {
        t.backups.stage_restore(copy);
        ADD_FAILURE();
    } catch (const TransferError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("file is not a database"));
    }
}

// Additions that merely store more are accepted, unlike the views and triggers refused above. What
// comes back is the path of a separate staged file.
TEST(Restore, ExtraTablesColumnsAndIndexesAreAcceptedAndStaged) {
    MaintenanceTest t;
    const QString copy = t.path_in(QStringLiteral("chosen.db"));
    t.backups.backup_to(copy);
    run_sql(copy,
            "CREATE TABLE later_things(x); ALTER TABLE customers ADD COLUMN vip INTEGER;"
            "CREATE INDEX later_index ON repairs(status);");
    const QString staged = t.backups.stage_restore(copy);
    EXPECT_EQ(staged, t.path_in(QStringLiteral("restore_staging/validated.db")));
    EXPECT_TRUE(data_import::quick_check_ok(staged));

    // A later restore replaces the staged file of the one before.
    const QString again = t.backups.stage_restore(copy);
    EXPECT_EQ(again, staged);
    EXPECT_EQ(files_in(t.path_in(QStringLiteral("restore_staging"))), QStringList{QStringLiteral("validated.db")});
}

// Opening a database beside a hot journal makes SQLite roll it back into the file, which would
// change the chosen copy. stage_restore has to refuse first, name the journal and leave both files
// alone.
TEST(Restore, AHotJournalBesideTheCopyIsRefusedNotRolledBackIntoIt) {
    MaintenanceTest t;
    const QString source = t.path_in(QStringLiteral("busy.db"));
    t.backups.backup_to(source);
    // A writer stopped halfway: its journal is copied along with the file.
    sqlite3* w = nullptr;
    sqlite3_open(source.toUtf8().constData(), &w);
    // With a cache of one page, uncommitted changes spill into the main file early, while the
    // journal keeps the old pages. The 5000-byte blobs give it more to write than the cache can
    // hold.
    sqlite3_exec(w,
                 "PRAGMA cache_size = 1; BEGIN; UPDATE users SET full_name = 'X' || full_name;"
                 "INSERT INTO settings(key, value) SELECT 'k' || id, zeroblob(5000) FROM services;",
                 nullptr, nullptr, nullptr);
    const QString copy = t.path_in(QStringLiteral("chosen.db"));
    QFile::copy(source, copy);
    // Copied before the ROLLBACK below, which undoes the changes and ends the source's journal.
    QFile::copy(source + "-journal", copy + "-journal");
    sqlite3_exec(w, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(w);
    ASSERT_TRUE(QFileInfo::exists(copy + "-journal"));
    const QByteArray before = digest(copy);

    try {
        t.backups.stage_restore(copy);
        ADD_FAILURE() << "accepted";
    } catch (const TransferError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("-journal"))) << e.text().toStdString();
    }
    EXPECT_EQ(digest(copy), before);
    EXPECT_TRUE(QFileInfo::exists(copy + "-journal"));
}

// In write-ahead mode a commit goes to the -wal file and reaches the main file only at a
// checkpoint. Copying the main file's bytes alone could miss ZT-0005.
TEST(Backups, AnAutomaticCopyOfAFileInWriteAheadModeHoldsTheLatestRows) {
    MaintenanceTest t;
    t.db().exec("PRAGMA journal_mode=WAL");
    t.add_order(QStringLiteral("ZT-0005"), t.add_customer(QStringLiteral("Иванов"), QStringLiteral("+7")));
    const QString copy = t.backups.auto_backup();
    EXPECT_EQ(query_file(copy, "SELECT group_concat(ticket_no) FROM repairs"), QStringLiteral("ZT-0005"));
}
