/*
 * Runs the whole update check against a local HTTPS server: fetch the manifest, compare versions,
 * offer the release, download the installer, compare its SHA-256 and start it. A test publishes a
 * manifest, queues the answers and dialog handlers, and then calls run(), which returns when the
 * flow has ended. The outcome is read from the server's request log, the prompter's messages and
 * the recorded program starts. A marker file limits checks to one in 24 hours, so tests that call
 * run() repeatedly either delete it or move the clock.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "app/crm_window.h"
#include "maintenance/update_dialog.h"
#include "maintenance/update_download.h"
#include "orders/repair_editor_page.h"
#include "support/https_test_server.h"
#include "support/ui_harness.h"

namespace {

// The paths serve both as routes on the test server and as the entries expected in its request
// log.
const QString MANIFEST = QStringLiteral("/update/latest.json");
const QString SETUP = QStringLiteral("/files/setup.exe");
// The text is 16 bytes long, so the installer has 16 * 5000 = 80000 bytes. The cancel test depends
// on this size for its timing and for the amount shown.
const QByteArray INSTALLER = QByteArray("installer bytes ").repeated(5000);

// Gives 64 lower-case hex digits, the form that the checksum tests then shorten, lengthen or turn
// to upper case.
QString sha_hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Lets the dialog run until the download closes it.
void wait_for_download(QDialog& dialog) {
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    // If the dialog doesn't finish within 20 s the loop ends anyway, so a stuck download shows up
    // as failed checks and not as a hanging run.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Holds the server, the window and the options that the tests share. Members are built in the
// order they are declared, so cert must stay above server and trust, which take it in their
// initializers. The marker survives from one run() to the next within a test, while a new test
// gets a new fixture and therefore a new folder.
struct UpdateCheck : ::testing::Test {
    TestCertificate cert = TestCertificate::make();
    HttpsTestServer server{cert};
    TrustedCertificate trust{cert.certificate};
    QTemporaryDir home;
    UiHarness h;
    UpdateCheckOptions options;

    void SetUp() override {
        // The marker goes into a temporary folder, so neither a real marker nor one from another
        // test affects the result.
        options.marker = QDir(home.path()).filePath(QStringLiteral(".zentaro_update_check"));
        // A set platform makes the expected start command the same wherever the tests run.
        options.os = OsKind::Other;
        h.crm().ctx().settings.update_manifest = server.url(MANIFEST);
        server.answer(SETUP, 200, INSTALLER);
    }
    // The three values go into the JSON as they are, without escaping, so a quote or backslash in
    // one of them would break the manifest. Calling it again replaces the earlier answer.
    void publish(const QString& version, const QString& url, const QString& sha256) {
        server.answer(MANIFEST, 200,
                      QStringLiteral(R"({"version": "%1", "download_url": "%2", "sha256": "%3"})")
                          .arg(version, url, sha256)
                          .toUtf8());
    }
    void publish_setup(const QString& sha256) { publish(QStringLiteral("3.2.0"), server.url(SETUP), sha256); }
    // The installed version is 3.1.4, so the published 3.2.0 counts as newer: the first parts are
    // equal and 2 is greater than 1.
    void run() { check_and_offer(h.crm().ctx(), h.crm(), QStringLiteral("3.1.4"), options); }
    // Gives the latest warning, or an empty string if there was none, so the comparisons fail
    // plainly instead of reading from an empty list.
    QString warning() const {
        const QStringList w = h.prompter.texts(FakePrompter::Kind::Warning);
        return w.isEmpty() ? QString() : w.last();
    }
};

}  // namespace

TEST_F(UpdateCheck, NewerReleaseIsDownloadedCheckedOpenedAndTheWindowCloses) {
    // Upper case with blanks around still matches.
    publish_setup(QStringLiteral("  ") + sha_hex(INSTALLER).toUpper() + QStringLiteral(" "));
    // Both queues must be filled before run(), because the question and the dialog come up while
    // it is still running.
    h.prompter.answers = {true};
    h.prompter.dialog_handlers.push_back(wait_for_download);
    QSignalSpy closed(&h.crm(), &CRM::finished);
    run();

    EXPECT_EQ(h.prompter.texts(), QStringList{"Доступна новая версия 3.2.0. Обновить сейчас?"});
    EXPECT_EQ(server.requests, (QStringList{MANIFEST, SETUP}));
    ASSERT_EQ(h.desktop.started.size(), 1u);
    // Outside Windows the installer is handed to xdg-open as its single argument.
    EXPECT_EQ(h.desktop.started[0].first, "xdg-open");
    ASSERT_EQ(h.desktop.started[0].second.size(), 1);
    const QString path = h.desktop.started[0].second.first();
    // The dots of the version become underscores: 3.2.0 gives 3_2_0.
    EXPECT_EQ(QFileInfo(path).fileName(), "ZentaroCRM_3_2_0_Setup.exe");
    // The file lies in a folder of its own directly below the temporary path, so going up twice
    // from the file must lead there.
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), INSTALLER);
    EXPECT_EQ(closed.count(), 1);
    // After a successful start the folder is still there, because the started program needs the
    // file; the test has to remove it.
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
}

// The update closes the window, so unsaved changes in the order card are asked about first:
// "Нет" keeps the form and downloads nothing, "Да" goes on as without changes.
TEST_F(UpdateCheck, UnsavedChangesAreAskedAboutBeforeTheUpdateClosesTheWindow) {
    const QString question = QStringLiteral("В карточке заказа есть несохранённые изменения. Закрыть без сохранения?");
    publish_setup(sha_hex(INSTALLER));
    h.crm().new_repair();
    h.crm().editor()->e_issue->setPlainText(QStringLiteral("Не включается"));
    ASSERT_TRUE(h.crm().editor()->has_unsaved_changes());
    QSignalSpy closed(&h.crm(), &CRM::finished);

    // The first answer accepts the offer and the second refuses to discard the form.
    h.prompter.answers = {true, false};
    run();
    EXPECT_EQ(h.prompter.texts(),
              (QStringList{QStringLiteral("Доступна новая версия 3.2.0. Обновить сейчас?"), question}));
    // The installer is missing from the log, so the question about the form came before the
    // download.
    EXPECT_EQ(server.requests, QStringList{MANIFEST});
    EXPECT_TRUE(h.desktop.started.empty());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(h.crm().editor()->e_issue->toPlainText(), "Не включается");

    // The first run left a fresh marker, which would stop the second one before it asked the
    // server.
    QFile::remove(options.marker);
    h.prompter.clear();
    h.prompter.answers = {true, true};
    h.prompter.dialog_handlers.push_back(wait_for_download);
    run();
    // value(1) picks the second question and gives an empty string if there was just one, where an
    // index would go out of range.
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Ask).value(1), question);
    ASSERT_EQ(h.desktop.started.size(), 1u);
    EXPECT_EQ(closed.count(), 1);
    QDir(QFileInfo(h.desktop.started[0].second.value(0)).absolutePath()).removeRecursively();
}

TEST_F(UpdateCheck, OnWindowsTheInstallerItselfStartsWithoutArguments) {
    publish_setup(sha_hex(INSTALLER));
    options.os = OsKind::Windows;
    h.prompter.answers = {true};
    h.prompter.dialog_handlers.push_back(wait_for_download);
    run();
    ASSERT_EQ(h.desktop.started.size(), 1u);
    // On Windows the program is the downloaded file itself, so the path is in first and not among
    // the arguments.
    EXPECT_TRUE(h.desktop.started[0].first.endsWith("/ZentaroCRM_3_2_0_Setup.exe"));
    EXPECT_TRUE(h.desktop.started[0].second.isEmpty());
    QDir(QFileInfo(h.desktop.started[0].first).absolutePath()).removeRecursively();
}

TEST_F(UpdateCheck, ChecksumMismatchStartsNothing) {
    // The digest is well formed but belongs to other bytes. The download therefore runs to its
    // end, and the comparison afterwards is what stops the start.
    publish_setup(sha_hex("another file"));
    h.prompter.answers = {true};
    h.prompter.dialog_handlers.push_back(wait_for_download);
    QSignalSpy closed(&h.crm(), &CRM::finished);
    run();
    EXPECT_EQ(warning(), "Не удалось проверить обновления:\nКонтрольная сумма установщика не совпала.");
    EXPECT_EQ(server.requests, (QStringList{MANIFEST, SETUP}));
    EXPECT_TRUE(h.desktop.started.empty());
    EXPECT_EQ(closed.count(), 0);
}

// Without a checksum that counts (64 hex digits) nothing is downloaded.
TEST_F(UpdateCheck, NoUsableChecksumDownloadsNothing) {
    // The sums have 0, 63 and 65 digits, so the two long ones miss the required 64 by one on
    // either side.
    for (const QString& sum : {QString(), sha_hex(INSTALLER).left(63), sha_hex(INSTALLER) + QLatin1Char('0')}) {
        QFile::remove(options.marker);
        server.requests.clear();
        h.prompter.clear();
        publish_setup(sum);
        h.prompter.answers = {true};
        run();
        EXPECT_TRUE(warning().startsWith("Не удалось проверить обновления:\nУстановщик нельзя проверить"))
            << warning().toStdString();
        EXPECT_EQ(server.requests, QStringList{MANIFEST});
        // The user agreed to the update, yet the download dialog wasn't opened: the sum is judged
        // before that.
        EXPECT_EQ(h.prompter.dialogs_run, 0);
    }
}

TEST_F(UpdateCheck, NothingToOfferShowsNothing) {
    const QString sum = sha_hex(INSTALLER);
    // In turn: an empty address, no address, an empty version, a version that is a number and not
    // a string, the installed version, the same version with a leading zero (01 equals 1), an
    // older one (3 is less than 4 in the third part) and no version key.
    const QByteArray manifests[] = {
        R"({"version": "3.2.0", "download_url": "", "sha256": "x"})",
        R"({"version": "3.2.0", "sha256": "x"})",
        R"({"version": "", "download_url": "https://localhost/x"})",
        R"({"version": 3.2, "download_url": "https://localhost/x"})",
        R"({"version": "3.1.4", "download_url": "https://localhost/x"})",
        R"({"version": "3.01.4", "download_url": "https://localhost/x"})",
        R"({"version": "3.1.3.9", "download_url": "https://localhost/x"})",
        R"({"download_url": "https://localhost/x", "latest": "9.0"})",
    };
    for (const QByteArray& m : manifests) {
        QFile::remove(options.marker);
        server.answer(MANIFEST, 200, m);
        run();
        EXPECT_TRUE(h.prompter.messages.empty()) << m.toStdString() << " " << h.prompter.last().toStdString();
    }
    // One request per manifest proves that the silence came from the content and not from a
    // skipped check.
    EXPECT_EQ(server.requests.size(), int(std::size(manifests)));
}

TEST_F(UpdateCheck, ADeclinedOfferKeepsTheMarker) {
    publish_setup(sha_hex(INSTALLER));
    h.prompter.answers = {false};
    run();
    EXPECT_EQ(h.prompter.texts(), QStringList{"Доступна новая версия 3.2.0. Обновить сейчас?"});
    EXPECT_EQ(server.requests, QStringList{MANIFEST});
    // The next offer comes a day later at the earliest.
    h.tdb.clock.advance(86399);
    run();
    EXPECT_EQ(server.requests, QStringList{MANIFEST});
    h.tdb.clock.advance(1);
    run();
    EXPECT_EQ(server.requests, (QStringList{MANIFEST, MANIFEST}));
}

TEST_F(UpdateCheck, AFreshMarkerMeansNoRequest) {
    publish_setup(sha_hex(INSTALLER));
    // The marker's modification time is what counts: 23 hours is too recent, while exactly 24
    // hours is old enough.
    Updater::touch_marker(options.marker, h.tdb.clock.now().addSecs(-23 * 3600));
    run();
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(h.prompter.messages.empty());
    Updater::touch_marker(options.marker, h.tdb.clock.now().addSecs(-24 * 3600));
    run();
    EXPECT_EQ(server.requests, QStringList{MANIFEST});
    // The check sets the marker to the time of the test clock, which starts the next 24 hours.
    EXPECT_EQ(QFileInfo(options.marker).lastModified(), h.tdb.clock.now());
}

TEST_F(UpdateCheck, WithoutNetworkTheWarningShowsOnceADay) {
    quint16 closed_port = 0;
    {
        // The probe takes a free port and gives it up at the end of the block. With no listener
        // left on that port, the connection is refused at once and there is no wait for a timeout.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed_port = probe.serverPort();
    }
    h.crm().ctx().settings.update_manifest = QStringLiteral("https://127.0.0.1:%1%2").arg(closed_port).arg(MANIFEST);
    run();
    EXPECT_EQ(h.prompter.texts(FakePrompter::Kind::Warning),
              QStringList{"Не удалось проверить обновления:\nСервер обновлений отклонил соединение."});
    // A failed check renews the marker too, so neither an immediate run nor one an hour later
    // repeats the warning.
    run();
    h.tdb.clock.advance(3600);
    run();
    EXPECT_EQ(h.prompter.messages.size(), 1u);
}

TEST_F(UpdateCheck, PlainHttpIsRefused) {
    publish_setup(sha_hex(INSTALLER));
    const QString plain = QStringLiteral("http://127.0.0.1:%1%2").arg(server.port());
    // The first case is a plain address in the settings, the second an https address that
    // redirects to a plain one.
    const struct {
        QString manifest_url;
        QString reason_start;
    } cases[] = {
        {plain.arg(MANIFEST), QStringLiteral("Адрес обновлений должен быть защищённым адресом https://")},
        {server.url(QStringLiteral("/to-plain.json")), QStringLiteral("Сервер перенаправил запрос на незащищённый")},
    };
    server.redirect(QStringLiteral("/to-plain.json"), plain.arg(MANIFEST));
    for (const auto& c : cases) {
        QFile::remove(options.marker);
        h.prompter.clear();
        h.crm().ctx().settings.update_manifest = c.manifest_url;
        run();
        EXPECT_TRUE(warning().startsWith(QStringLiteral("Не удалось проверить обновления:\n") + c.reason_start))
            << warning().toStdString();
    }
    // The plain address was refused before a request went out, and the redirect wasn't followed,
    // so the redirecting path is the sole entry.
    EXPECT_EQ(server.requests, QStringList{"/to-plain.json"});

    // An installer address of plain http, or a redirect of the download to one.
    server.redirect(QStringLiteral("/files/moved.exe"), plain.arg(SETUP));
    for (const QString& url : {plain.arg(SETUP), server.url(QStringLiteral("/files/moved.exe"))}) {
        QFile::remove(options.marker);
        h.prompter.clear();
        h.crm().ctx().settings.update_manifest = server.url(MANIFEST);
        publish(QStringLiteral("3.2.0"), url, sha_hex(INSTALLER));
        h.prompter.answers = {true};
        h.prompter.dialog_handlers.push_back(wait_for_download);
        run();
        EXPECT_TRUE(warning().startsWith(QStringLiteral("Не удалось проверить обновления:\n")));
        // The two addresses fail at different points with different wording, so either word is
        // accepted.
        EXPECT_TRUE(warning().contains(QStringLiteral("https")) || warning().contains(QStringLiteral("незащищённый")))
            << warning().toStdString();
    }
    // The log covers both rounds, so the installer wasn't fetched by the direct address or through
    // the redirect.
    EXPECT_FALSE(server.requests.contains(SETUP));
    EXPECT_TRUE(h.desktop.started.empty());
}

TEST_F(UpdateCheck, BadManifestsAndDownloadFailuresEndInTheWarning) {
    // The 500 is reported although its body is valid JSON. The second body has a byte order mark
    // before the braces, which the JSON parser rejects, and the third is valid JSON but an array.
    const struct {
        int status;
        QByteArray body;
        const char* reason;
    } manifests[] = {
        {500, "{}", "Сервер обновлений ответил кодом 500."},
        {200, "\xEF\xBB\xBF{}", "Ответ сервера обновлений не является описанием обновления (JSON)."},
        {200, "[\"3.2.0\"]", "Описание обновления на сервере не является объектом JSON."},
    };
    for (const auto& m : manifests) {
        QFile::remove(options.marker);
        h.prompter.clear();
        server.answer(MANIFEST, m.status, m.body);
        run();
        EXPECT_EQ(warning(), QStringLiteral("Не удалось проверить обновления:\n") + QString::fromUtf8(m.reason));
    }

    QFile::remove(options.marker);
    h.prompter.clear();
    // No answer is set up for this path, so the manifest is good and the failure comes from the
    // download itself.
    publish(QStringLiteral("3.2.0"), server.url(QStringLiteral("/files/none.exe")), sha_hex(INSTALLER));
    h.prompter.answers = {true};
    h.prompter.dialog_handlers.push_back(wait_for_download);
    run();
    EXPECT_EQ(warning(), "Не удалось проверить обновления:\nСервер обновлений ответил кодом 404.");
    EXPECT_TRUE(h.desktop.started.empty());
}

TEST_F(UpdateCheck, CancellingTheDownloadStopsQuietly) {
    // 80000 bytes in pieces of 1000 give the 80 pieces, which leaves time to cancel in the middle.
    HttpsTestServer::Answer slow{200, INSTALLER, {}, 1000};  // 80 pieces: 4 s
    server.answer(SETUP, slow);
    publish_setup(sha_hex(INSTALLER));
    h.prompter.answers = {true};
    QString shown_while_running;
    h.prompter.dialog_handlers.push_back([&](QDialog& d) {
        // The cast relies on the download dialog being the one dialog that run() opens here.
        auto& dialog = static_cast<UpdateDownloadDialog&>(d);
        // Cancel once the first bytes have arrived.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (dialog.bar()->maximum() > 0) loop.quit();
        });
        poll.start(10);
        // Stops the polling after 3 s, before the 4 s transfer would be over, so the click still
        // meets a running download.
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        // The text is read before the click, as the dialog is gone once run() returns.
        shown_while_running = dialog.amount_label()->text();
        find_button(&dialog, QStringLiteral("Отмена"))->click();
    });
    // A temporary folder of this test's own, so that other tests' download folders do not count.
    QTemporaryDir own_temp;
    ASSERT_TRUE(own_temp.isValid());
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The isNull() test below uses this to restore the environment exactly.
    const QByteArray old_tmpdir = qgetenv("TMPDIR");
    // QDir::tempPath() follows TMPDIR on Unix, so the download folder is created inside own_temp.
    // The variable is changed just around run(), because it applies to the whole process.
    qputenv("TMPDIR", QFile::encodeName(own_temp.path()));
    run();
    if (old_tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", old_tmpdir);
    // 80000 bytes are about 0.08 MB, which rounds to 0.1.
    EXPECT_TRUE(shown_while_running.endsWith(" из 0.1 МБ")) << shown_while_running.toStdString();
    // The offer is the sole message: cancelling isn't reported as a failed update.
    EXPECT_EQ(h.prompter.texts(), QStringList{"Доступна новая версия 3.2.0. Обновить сейчас?"});
    EXPECT_TRUE(h.desktop.started.empty());
    // The half-loaded file goes with its folder.
    EXPECT_EQ(QDir(own_temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

TEST_F(UpdateCheck, AWindowClosedWhileTheServerIsAskedGetsNoOffer) {
    publish_setup(sha_hex(INSTALLER));
    // The zero timer fires when run() first lets events through, which is while it waits for the
    // manifest. The window is then closed before the answer is handled, and the newer release must
    // not be offered.
    QTimer::singleShot(0, &h.crm(), [this] { h.crm().close_window(); });
    run();
    EXPECT_EQ(server.requests, QStringList{MANIFEST});
    EXPECT_TRUE(h.prompter.messages.empty());
}

TEST_F(UpdateCheck, WithoutAnUpdateAddressThereIsNoCheck) {
    h.crm().ctx().settings.update_manifest.clear();
    run();
    EXPECT_TRUE(h.prompter.messages.empty());
    // No marker is written either, so once an address is set, this run doesn't delay the first
    // real check.
    EXPECT_FALSE(QFileInfo::exists(options.marker));
}
