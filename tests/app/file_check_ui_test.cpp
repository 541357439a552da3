// A file damaged in the middle still starts and shows the login; the check on its thread then
// finds the fault and the signed-in user is warned over the main window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include "app/crm_window.h"
#include "app/file_check_window.h"
#include "app/login_window.h"
#include "app/startup_restore_dialog.h"
#include "kit/ui_guard.h"
#include "maintenance/file_check.h"
#include "maintenance/updater.h"
#include "support/damaged_file.h"
#include "support/fake_prompter.h"
#include "support/test_db.h"

using Kind = FakePrompter::Kind;

// Runs the whole start twice on a damaged database, once per role. The administrator is asked and
// can go to the restore page; the technician is only told whom to turn to.
TEST(DamagedFileAtStart, LoginFirstThenTheWarningOverTheWindowWithTheWayBack) {
    struct Case {
        const char* role;
        Kind kind;
        const char* advice;
    };
    const Case cases[] = {
        {"admin", Kind::Ask, "«Настройки» → «Восстановить базу из .db»"},
        {"master", Kind::Warning, "Сообщите администратору"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("zentaro_crm.db"));
        const InstallSettings settings = InstallSettings::from_build();
        FixedClock clock;
        {
            // The block closes the database before its file is filled and overwritten from
            // outside.
            DB db(path, settings, clock);
            make_user(db, QString::fromLatin1(c.role), QStringLiteral("user"));
        }
        // Enough rows to give the file many pages, so that the damaged one in the middle is not
        // needed for opening or signing in.
        fill_audit_log(path, 3000);
        overwrite_a_middle_page(path);

        FakePrompter prompter;
        set_guard_prompter(&prompter);
        FakeDesktop desktop;
        std::unique_ptr<DB> db = open_for_start(dir.path(), path, settings, clock, prompter);
        ASSERT_TRUE(db);
        EXPECT_TRUE(prompter.messages.empty()) << "nothing stands before the login window";
        FileCheck check(path);

        Login login(*db, prompter, settings);
        login.login_field()->setText(QStringLiteral("user"));
        login.password_field()->setText(TEST_PASSWORD);
        login.login();
        ASSERT_TRUE(login.signed_in());
        Updater::touch_marker(Updater::marker_path(), clock.now());
        const AppServices services{prompter, desktop, clock, dir.path(), settings};
        CRM window(*db, *login.signed_in(), services);
        // Queued before the warning can appear, because the prompter answers at once. It matters
        // for the administrator's question alone.
        prompter.answers = {true};
        warn_of_damage_over(check, window);
        // The check works on its own thread and its result arrives through the event loop, so the
        // test pumps events until a message comes, for 60 seconds at most.
        const QDeadlineTimer deadline(60000);
        while (prompter.messages.empty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].kind, c.kind);
        const QString said = prompter.messages[0].text;
        // Only the beginning is fixed; after it comes whatever fault the check found.
        EXPECT_TRUE(said.startsWith("База данных повреждена:\n" + path + "\n\nПроверка файла нашла ошибку: "))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.advice))) << said.toStdString();
        if (c.kind == Kind::Ask) EXPECT_EQ(window.current_page(), "tools") << "yes opens the settings page";
        // The guard holds a pointer to this round's local prompter, so it is cleared before that
        // object goes.
        set_guard_prompter(nullptr);
    }
}
