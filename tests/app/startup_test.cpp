#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>

#include "app/startup.h"
#include "support/damaged_file.h"
#include "support/fakes.h"
#include "support/small_disk.h"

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
    EXPECT_EQ(opened.db->scalar("SELECT COUNT(*) FROM users").toLongLong(), 1);
}

namespace {

QString data_file(const QTemporaryDir& dir) { return QDir(dir.path()).filePath("zentaro_crm.db"); }

}  // namespace

TEST(Startup, ADamagedFileOpensWithoutReadingEveryPageAndItsCheckFindsTheFault) {
    QTemporaryDir dir;
    const QString path = data_file(dir);
    fill_audit_log(path, 3000);
    overwrite_a_middle_page(path);
    FixedClock clock;
    const OpenedDatabase opened = open_database(path, InstallSettings::from_build(), clock);
    ASSERT_TRUE(opened.db) << opened.error.toStdString();
    EXPECT_FALSE(opened.damaged);
    EXPECT_TRUE(opened.warning.isEmpty()) << "the start does not read every page";
    // The sign-in still works: an administrator can go and restore.
    EXPECT_TRUE(opened.db->one("SELECT * FROM users WHERE username = 'admin'"));
    // The whole-file check, run on the start's connection here, finds the fault.
    EXPECT_NE(quick_check(*opened.db), "ok");
}

TEST(Startup, AnotherProgramsFileIsRefusedByName) {
    QTemporaryDir dir;
    const QString path = data_file(dir);
    {
        sqlite3* raw = nullptr;
        sqlite3_open(path.toUtf8().constData(), &raw);
        sqlite3_exec(raw, "CREATE TABLE users(id INTEGER PRIMARY KEY, login TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    FixedClock clock;
    const OpenedDatabase opened = open_database(path, InstallSettings::from_build(), clock);
    EXPECT_FALSE(opened.db);
    EXPECT_EQ(opened.error, "Файл не является базой данных Zentaro CRM: " + path);
    EXPECT_TRUE(QFile::exists(path));
}

// Runs `check` as an ordinary user and returns what it printed: the superuser may write
// anywhere, so as root it runs in a child process under the "nobody" account.
QString as_ordinary_user(const std::function<QString()>& check) {
    if (geteuid() != 0) return check();
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return QStringLiteral("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fd[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const QByteArray out = check().toUtf8();
        (void)!write(pipe_fd[1], out.constData(), size_t(out.size()));
        _exit(0);
    }
    close(pipe_fd[1]);
    QByteArray out;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fd[0], buf, sizeof buf)) > 0;) out.append(buf, int(n));
    close(pipe_fd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return QStringLiteral("child failed");
    return QString::fromUtf8(out);
}

// A folder or file that cannot be written is reported at the start, not at the first save.
TEST(Startup, AReadOnlyFolderOrFileIsReportedAtStart) {
    // Under /tmp as root, so that the ordinary user can reach it whatever TMPDIR says.
    QTemporaryDir dir(geteuid() == 0 ? QStringLiteral("/tmp/zentaro_read_only_XXXXXX")
                                     : QDir::temp().filePath(QStringLiteral("zentaro_read_only_XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString folder = QDir(dir.path()).filePath("data");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath("zentaro_crm.db");
    {
        FixedClock clock;
        ASSERT_TRUE(open_database(path, InstallSettings::from_build(), clock).db);
    }
    const auto open_as_user = [&] {
        return as_ordinary_user([&] {
            FixedClock clock;
            const OpenedDatabase opened = open_database(path, InstallSettings::from_build(), clock);
            return opened.db ? QStringLiteral("opened") : opened.error;
        });
    };
    const auto lock_as_user = [&] { return as_ordinary_user([&] { return InstanceLock(folder).error(); }); };
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                     QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const auto read_only =
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(dir.path(), all);
    const QString expected = QStringLiteral("Папка данных или файл базы недоступны для записи:\n");

    // The folder is read-only, the file is not: SQLite would open it and fail at the first save,
    // when it cannot create its journal.
    QFile::setPermissions(folder, read_only);
    QFile::setPermissions(path, all);
    EXPECT_TRUE(open_as_user().startsWith(expected + path)) << open_as_user().toStdString();
    EXPECT_TRUE(lock_as_user().startsWith(expected + folder)) << lock_as_user().toStdString();

    // The file is read-only.
    QFile::setPermissions(folder, all);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_TRUE(open_as_user().startsWith(expected + path)) << open_as_user().toStdString();

    QFile::setPermissions(path, all);
    EXPECT_EQ(open_as_user(), "opened");
    EXPECT_EQ(lock_as_user(), "");
}

TEST(Startup, OneProgramPerDataFolderAndAStaleLockIsTakenOver) {
    QTemporaryDir dir;
    {
        const InstanceLock first(dir.path());
        EXPECT_TRUE(first.held());
        const InstanceLock second(dir.path());
        EXPECT_FALSE(second.held());
        EXPECT_EQ(second.error(), "Zentaro CRM уже запущена для этой папки данных.\n" + dir.path());
        QTemporaryDir other;
        EXPECT_TRUE(InstanceLock(other.path()).held());  // another folder is another program's
    }
    EXPECT_TRUE(InstanceLock(dir.path()).held());  // released when the program ends

    // The lock of a killed program: its process is gone.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    QFile stale(QDir(dir.path()).filePath(InstanceLock::FILE_NAME));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(child) + "\nzentaro\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    const InstanceLock after_kill(dir.path());
    EXPECT_TRUE(after_kill.held()) << after_kill.error().toStdString();
}

TEST(Startup, ALockFileWithTheIdOfAnotherRunningCopyForAnotherFolderIsTakenOver) {
    QTemporaryDir running_folder, folder;
    // This process is a copy of the program running for another folder ...
    const InstanceLock running(running_folder.path());
    ASSERT_TRUE(running.held());
    // ... and the lock file left in this folder by a killed program names this process's id, as a
    // reused process id would: written as the lock of a live program is.
    const QString path = QDir(folder.path()).filePath(InstanceLock::FILE_NAME);
    QByteArray left;
    {
        QLockFile written(path);
        ASSERT_TRUE(written.tryLock(0));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        left = f.readAll();
        written.unlock();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(left);
    f.close();

    const InstanceLock lock(folder.path());
    EXPECT_TRUE(lock.held()) << lock.error().toStdString();
    // The lock names its process and its folder.
    QFile now(path);
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_EQ(now.readAll(), QByteArray::number(qint64(getpid())) + '\n' + QFile::encodeName(folder.path()) + '\n');
    const InstanceLock second(folder.path());
    EXPECT_EQ(second.error(), InstanceLock::ALREADY_RUNNING + "\n" + folder.path());
}

TEST(Startup, AFolderWhereTheFileShouldBeAndAFullDiskAreToldInWords) {
    QTemporaryDir dir;
    const QString path = data_file(dir);
    ASSERT_TRUE(QDir().mkpath(path));
    FixedClock clock;
    const OpenedDatabase opened = open_database(path, InstallSettings::from_build(), clock);
    EXPECT_FALSE(opened.db);
    EXPECT_FALSE(opened.damaged);
    EXPECT_TRUE(opened.error.startsWith("На месте файла базы данных находится папка:\n" + path))
        << opened.error.toStdString();
    EXPECT_TRUE(opened.error.endsWith(QString::fromLocal8Bit(std::strerror(EISDIR)))) << opened.error.toStdString();

    SmallDisk disk("size=64k");
    if (!disk.mounted) GTEST_SKIP() << "no small file system can be mounted here";
    const QString folder = disk.path(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    disk.fill();
    const InstanceLock lock(folder);
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(lock.error().startsWith("На диске нет места")) << lock.error().toStdString();
    EXPECT_TRUE(lock.error().contains(folder));
    EXPECT_TRUE(lock.error().endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << lock.error().toStdString();
}
