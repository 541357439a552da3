#include "maintenance/file_check.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "support/damaged_file.h"
#include "support/fakes.h"

namespace {

QString data_file(const QTemporaryDir& dir) { return QDir(dir.path()).filePath("zentaro_crm.db"); }

// Waits for the check's thread (the deadline only keeps a broken check from hanging the run).
std::optional<QString> wait_for(const FileCheck& check) {
    const QDeadlineTimer deadline(60000);
    while (!check.outcome() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return check.outcome();
}

}  // namespace

TEST(FileCheck, FindsAPageOverwrittenInTheMiddleAndPassesASoundFile) {
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        QTemporaryDir dir;
        const QString path = data_file(dir);
        fill_audit_log(path, 3000);
        if (damaged) overwrite_a_middle_page(path);
        FileCheck check(path);
        QObject context;
        std::optional<QString> told;
        check.when_done(&context, [&](const QString& problem) { told = problem; });
        const std::optional<QString> outcome = wait_for(check);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->isEmpty(), !damaged) << outcome->toStdString();
        QCoreApplication::processEvents();
        ASSERT_TRUE(told) << "the listener hears of the outcome on its own thread";
        EXPECT_EQ(*told, *outcome);
        // A listener that comes after the end hears of it too.
        std::optional<QString> late;
        check.when_done(&context, [&](const QString& problem) { late = problem; });
        QCoreApplication::processEvents();
        EXPECT_EQ(late, outcome);
    }
}

TEST(FileCheck, SavesGoThroughWhileTheCheckReadsAndItStartsAgainAfterThem) {
    QTemporaryDir dir;
    const QString path = data_file(dir);
    fill_audit_log(path, 60000);  // tens of megabytes: the check reads for a while
    FixedClock clock;
    DB db(path, InstallSettings::from_build(), clock);
    file_check::let_writes_through(db.conn());
    FileCheck check(path);
    // Without the handler a save waits for the whole check; with it the check gives way and
    // starts over once the saves stop.
    // Saves go on until the check has given way once (the thread may start reading late on a
    // busy machine), within a bound.
    int saves = 0;
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 30000 && check.restarts() == 0 && !check.outcome()) {
        db.exec("INSERT INTO audit_log(action, details, created_at) VALUES('save', '', 'now')");
        ++saves;
    }
    const std::optional<QString> outcome = wait_for(check);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->isEmpty()) << outcome->toStdString();
    EXPECT_GE(check.restarts(), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM audit_log WHERE action = 'save'").toInt(), saves);
}

TEST(FileCheck, ClosingDuringTheCheckCallsItOffAndTellsNobody) {
    QTemporaryDir dir;
    const QString path = data_file(dir);
    fill_audit_log(path, 60000);
    QObject context;
    bool told = false;
    {
        FileCheck check(path);
        check.when_done(&context, [&](const QString&) { told = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);
}
