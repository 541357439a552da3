// The start before the login window: a hot journal beside the file is set aside before the first
// opening, and a file that cannot be opened or is damaged is offered the copies of backups/.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/startup_restore_dialog.h"
#include "maintenance/backup_files.h"
#include "maintenance/data_import.h"
#include "maintenance/maintenance_fixture.h"
#include "support/fake_prompter.h"
#include "support/ui_harness.h"

namespace {

using Kind = FakePrompter::Kind;

// One temporary data folder with all that a start needs. A test lays files into it, scripts the
// prompter and then calls open(). A database returned by open() is declared after this object, so
// it is closed before the folder is removed.
struct Start {
    QTemporaryDir dir;
    FixedClock clock;
    FakePrompter prompter;
    InstallSettings settings = InstallSettings::from_build();
    QString data_dir() const { return dir.path(); }
    QString live() const { return QDir(dir.path()).filePath(QStringLiteral("zentaro_crm.db")); }
    QString backups() const { return QDir(dir.path()).filePath(QStringLiteral("backups")); }
    // Runs the start under test. The result is null when the start gives up, and what the user was
    // told stays in `prompter`.
    std::unique_ptr<DB> open() { return open_for_start(data_dir(), live(), settings, clock, prompter); }

    // A sound database file at `path` holding one marker setting.
    void make_database(const QString& path, const QString& marker) {
        // The connection closes when the function returns, so the callers can read, cut or
        // overwrite the file as plain bytes.
        DB db(path, settings, clock);
        // The marker later tells which file's content ended up in the live database.
        db.exec("INSERT OR REPLACE INTO settings(key, value) VALUES('marker', ?)", {marker});
        // 400 rows of 300 letters each come to over 120,000 characters. The file thus spans many
        // pages, enough for a large change to overflow a one-page cache and for a cut to lose real
        // data.
        for (int i = 0; i < 400; ++i)
            db.exec("INSERT INTO audit_log(action, details, created_at) VALUES('x', ?, 'now')",
                    {QString(300, QLatin1Char('a' + i % 26)) + marker});
    }
    // filter() matches the text anywhere in a name, not just at its start.
    QStringList backup_files(const QString& prefix) const { return files_in(backups()).filter(prefix); }
};

// The journal a writer stopped halfway leaves beside another database than `live`: once it lies
// beside `live`, SQLite takes it for the live file's own.
QByteArray foreign_journal(Start& s) {
    const QString other = QDir(s.data_dir()).filePath(QStringLiteral("other.db"));
    s.make_database(other, QStringLiteral("other"));
    sqlite3* w = nullptr;
    // A plain SQLite connection, so that the transaction can be left open while the journal is
    // read.
    sqlite3_open(other.toUtf8().constData(), &w);
    // With a cache of one page SQLite has to write changed pages to the file before the commit,
    // and it writes the journal ahead of them. With a roomy cache the changes could stay in
    // memory, and the journal on disk would not be one to play back.
    sqlite3_exec(w,
                 "PRAGMA cache_size = 1; BEGIN; UPDATE audit_log SET details = 'changed' || id;"
                 "DELETE FROM audit_log WHERE id % 3 = 0;",
                 nullptr, nullptr, nullptr);
    // Read while the transaction is open: the rollback below ends the journal.
    const QByteArray journal = file_bytes(other + "-journal");
    sqlite3_exec(w, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(w);
    QFile::remove(other);
    return journal;
}

}  // namespace

TEST(StartWithJournal, TheFileAndAForeignJournalAreSetAsideBeforeTheFirstOpening) {
    Start s;
    // A copy put over the live file after a crash, the old journal left beside it.
    s.make_database(s.live(), QStringLiteral("copy"));
    // Taken before the journal is laid beside the file and before the start opens it, as the
    // measure for the copy set aside.
    const QByteArray copy = file_bytes(s.live());
    const QByteArray journal = foreign_journal(s);
    // SQLite does not play back an empty journal, so with one the rest of the test would check
    // nothing.
    ASSERT_FALSE(journal.isEmpty());
    write_bytes(s.live() + "-journal", journal);

    // The file the journal went into is damaged or not: if it is, the copies are offered.
    QString said;
    // Either outcome is accepted, so `db` below is not checked. The handler runs inside open() if
    // the copies are offered; its labels and the prompter's messages are joined in `said`, so the
    // checks on the named paths hold both ways.
    s.prompter.dialog_handlers.push_back([&](QDialog& d) {
        for (const QLabel* label : d.findChildren<QLabel*>()) said += label->text() + '\n';
        d.reject();
    });
    const std::unique_ptr<DB> db = s.open();
    said += s.prompter.texts().join('\n');

    const QStringList aside = s.backup_files(QStringLiteral("before_recovery_"));
    // One file is the database, the other its journal.
    ASSERT_EQ(aside.size(), 2) << aside.join(' ').toStdString();
    const QString db_copy = QDir(s.backups()).filePath(aside.filter(QStringLiteral(".db")).value(0));
    const QString journal_copy = backup_files::journal_copy_of(db_copy);
    // Equal bytes show that the copy was taken before SQLite played the journal into the live
    // file. A copy made after the first opening could already hold the foreign pages.
    EXPECT_EQ(file_bytes(db_copy), copy);
    EXPECT_EQ(file_bytes(journal_copy), journal);
    EXPECT_TRUE(data_import::copy_problem(db_copy).isEmpty());
    EXPECT_TRUE(said.contains(db_copy)) << said.toStdString();
    EXPECT_TRUE(said.contains(journal_copy));
}

TEST(StartWithJournal, AnInterruptedSaveOfTheFileItselfIsRolledBackAndItsCopiesNamed) {
    Start s;
    s.make_database(s.live(), QStringLiteral("own"));
    sqlite3* w = nullptr;
    sqlite3_open(s.live().toUtf8().constData(), &w);
    // The small cache forces part of the update into the file before any commit, which is the
    // state a crash in the middle of a save leaves.
    sqlite3_exec(w, "PRAGMA cache_size = 1; BEGIN; UPDATE audit_log SET details = 'half';", nullptr, nullptr, nullptr);
    // Both files are read in the middle of the transaction: the journal holds the old pages, the
    // database some of the new ones.
    const QByteArray journal = file_bytes(s.live() + "-journal");
    const QByteArray half_written = file_bytes(s.live());
    sqlite3_exec(w, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(w);
    // Put back only after the writer has rolled back and closed. Earlier, the rollback would undo
    // these bytes, and SQLite does not treat a journal as left over while its writer still holds
    // the lock.
    write_bytes(s.live(), half_written);
    write_bytes(s.live() + "-journal", journal);

    const std::unique_ptr<DB> db = s.open();
    ASSERT_TRUE(db);
    // No row keeps 'half', so opening the file played its own journal back.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM audit_log WHERE details = 'half'").toInt(), 0);
    // A successful recovery gives a single warning and asks nothing.
    ASSERT_EQ(s.prompter.messages.size(), 1u);
    EXPECT_EQ(s.prompter.messages[0].kind, Kind::Warning);
    const QStringList aside = s.backup_files(QStringLiteral("before_recovery_"));
    ASSERT_EQ(aside.size(), 2);
    for (const QString& name : aside) EXPECT_TRUE(s.prompter.messages[0].text.contains(name)) << name.toStdString();
    // The journal's copy has ".journal" in its name, while SQLite looks for the database's name
    // followed by "-journal", so it is not played into the copy beside it.
    EXPECT_EQ(file_bytes(QDir(s.backups()).filePath(aside.filter(".journal").value(0))), journal);
}

TEST(StartRestoreOffer, ADamagedFileIsReplacedByTheChosenCopyAfterAQuestionAndKept) {
    Start s;
    QDir().mkpath(s.backups());
    // The copies are made in the order of the dates in their names, 18, 19 and 20 December, under
    // two prefixes. The dialog is expected to list them newest first, whatever the prefix.
    s.make_database(QDir(s.backups()).filePath(QStringLiteral("zentaro_20261218_090000.db")), QStringLiteral("old"));
    s.make_database(QDir(s.backups()).filePath(QStringLiteral("before_import_20261219_090000_000001.db")),
                    QStringLiteral("good"));
    // The newest copy is damaged itself; a file of one's own is no copy of the program's.
    write_bytes(QDir(s.backups()).filePath(QStringLiteral("zentaro_20261220_090000.db")), QByteArray(8192, 'z'));
    write_bytes(QDir(s.backups()).filePath(QStringLiteral("мой.db")), "x");
    // The live file, cut short.
    s.make_database(s.live(), QStringLiteral("live"));
    // 3 * 4096 + 100 = 12,388 bytes keep the header but end inside a page, so the file still looks
    // like a database while most of its pages are gone.
    const QByteArray cut = file_bytes(s.live()).left(3 * 4096 + 100);
    write_bytes(s.live(), cut);

    QStringList rows;
    // The row texts are copied out here because the list belongs to the dialog; they are compared
    // after open() has returned.
    s.prompter.dialog_handlers.push_back([&](QDialog& d) {
        auto* list = d.findChild<QListWidget*>();
        for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
        // The first copy that passed its check is proposed.
        EXPECT_EQ(list->currentRow(), 1);
        find_button(&d, QStringLiteral("Восстановить из копии"))->click();
    });
    // Answers the question that follows the choice of a copy.
    s.prompter.answers = {true};
    const std::unique_ptr<DB> db = s.open();

    // Four files lie in the folder, but мой.db gets no row.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].startsWith("zentaro_20261220_090000.db — не прошла проверку: ")) << rows[0].toStdString();
    EXPECT_EQ(rows[1].toStdString(), "before_import_20261219_090000_000001.db — проверена");
    EXPECT_EQ(rows[2].toStdString(), "zentaro_20261218_090000.db — проверена");
    ASSERT_TRUE(db);
    // "good" comes from the proposed copy of 19 December; "live" or "old" would mean another
    // source.
    EXPECT_EQ(db->scalar("SELECT value FROM settings WHERE key = 'marker'").toString(), QStringLiteral("good"));
    const QStringList damaged = s.backup_files(QStringLiteral("damaged_"));
    ASSERT_EQ(damaged.size(), 1);
    // The damaged file is kept byte for byte, so something may still be rescued from it.
    EXPECT_EQ(file_bytes(QDir(s.backups()).filePath(damaged[0])), cut);
    const QString chosen = QDir(s.backups()).filePath(QStringLiteral("before_import_20261219_090000_000001.db"));
    ASSERT_EQ(s.prompter.texts(Kind::Ask).size(), 1);
    EXPECT_TRUE(s.prompter.texts(Kind::Ask)[0].startsWith("Повреждённая база будет заменена копией:\n" + chosen));
    EXPECT_EQ(s.prompter.texts(Kind::Info),
              QStringList{"База восстановлена из копии:\n" + chosen + "\n\nПовреждённый файл сохранён:\n" +
                          QDir(s.backups()).filePath(damaged[0])});
    // No staged file may stay behind once the restore is done.
    EXPECT_FALSE(QFileInfo::exists(QDir(s.data_dir()).filePath(QStringLiteral("restore_staging/validated.db"))));
}

TEST(StartRestoreOffer, DecliningTheCopyOrTheQuestionChangesNothing) {
    // The user can refuse at two points: in the list of copies, or at the question after choosing
    // one. In the first case the queued answer is not needed.
    for (const bool at_question : {false, true}) {
        SCOPED_TRACE(at_question ? "no to the question" : "no copy chosen");
        Start s;
        QDir().mkpath(s.backups());
        s.make_database(QDir(s.backups()).filePath(QStringLiteral("zentaro_20261218_090000.db")),
                        QStringLiteral("old"));
        // These bytes lack SQLite's header, so the file cannot be opened, and they are easy to
        // compare afterwards.
        write_bytes(s.live(), QByteArray(8192, 'z'));
        s.prompter.dialog_handlers.push_back([&](QDialog& d) {
            if (at_question)
                find_button(&d, QStringLiteral("Восстановить из копии"))->click();
            else
                find_button(&d, QStringLiteral("Не восстанавливать"))->click();
        });
        s.prompter.answers = {false};
        EXPECT_FALSE(s.open());
        // After a refusal the start ends; the list is not offered a second time.
        EXPECT_EQ(s.prompter.dialogs_run, 1);
        EXPECT_EQ(file_bytes(s.live()), QByteArray(8192, 'z'));
        EXPECT_TRUE(s.backup_files(QStringLiteral("damaged_")).isEmpty());
        EXPECT_TRUE(s.prompter.texts(Kind::Info).isEmpty());
    }
    // Without a copy the start says why it stops, as before.
    Start none;
    write_bytes(none.live(), QByteArray(8192, 'z'));
    EXPECT_FALSE(none.open());
    // With nothing to choose from, an error message replaces the dialog.
    EXPECT_EQ(none.prompter.dialogs_run, 0);
    ASSERT_EQ(none.prompter.texts(Kind::Error).size(), 1);
    const QString said = none.prompter.texts(Kind::Error)[0];
    EXPECT_TRUE(said.contains("Файл базы данных повреждён.\nfile is not a database")) << said.toStdString();
    EXPECT_TRUE(said.endsWith("В папке backups нет резервных копий, из которых можно восстановить базу."));
    // The start ends before any window opens, so the message must not send the user to the
    // settings.
    EXPECT_FALSE(said.contains("Настройки"));
}
