/*
 * Opens a database file at three kinds of path: one whose folders do not exist, one holding
 * garbage, and one that is new in an existing folder. A failure comes back as an empty db plus an
 * error text, and it must neither leave a new file behind nor remove one that was there.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shell/startup.h"
#include "support/fakes.h"

TEST(Startup, FolderThatCannotHoldTheFileGivesTheReasonAndLeavesNothing) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("missing/sub/zentaro_crm.db");
    FixedClock clock;
    const OpenedDatabase opened = open_database(path, InstallSettings::from_build(), clock);
    EXPECT_FALSE(opened.db);
    EXPECT_TRUE(opened.error.startsWith("Не удалось открыть базу данных:\n" + path)) << opened.error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Startup, DamagedFileIsReportedAndKept) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("zentaro_crm.db");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 2048 bytes of 'z' carry no SQLite header, so SQLite itself answers with the text expected
    // below.
    f.write(QByteArray(2048, 'z'));
    f.close();
    FixedClock clock;
    const OpenedDatabase opened = open_database(path, InstallSettings::from_build(), clock);
    EXPECT_FALSE(opened.db);
    EXPECT_TRUE(opened.error.contains("file is not a database")) << opened.error.toStdString();
    EXPECT_TRUE(QFile::exists(path)) << "a file the user had is never removed";
}

TEST(Startup, NewFileIsCreatedAndSeeded) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("zentaro_crm.db");
    FixedClock clock;
    const OpenedDatabase opened = open_database(path, InstallSettings::from_build(), clock);
    ASSERT_TRUE(opened.db);
    // Seeding leaves exactly one user in a new database.
    EXPECT_EQ(opened.db->scalar("SELECT COUNT(*) FROM users").toLongLong(), 1);
}
