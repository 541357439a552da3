/*
 * Tests the update check from version comparison to the manifest download. The Updater cases are
 * calls on strings, byte arrays and file paths, while the UpdaterFetch cases run fetch_manifest
 * against a local TLS server. Failures arrive as UpdateError, and reason_of turns each into text
 * that can be compared with the expected message. In the fetch tests the order of setup counts:
 * the server gets its certificate first, and a TrustedCertificate object then makes the client
 * accept it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "maintenance/update_download.h"
#include "maintenance/updater.h"
#include "support/https_test_server.h"

namespace {

// Turns a failure into a comparable string, so one EXPECT covers both that a call threw and why.
// Only UpdateError is caught: another exception type leaves this function and fails the test. The
// fallback text "(no error)" is itself compared against, so it must differ from every real reason.
QString reason_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const UpdateError& e) {
        return e.reason();
    }
    return QStringLiteral("(no error)");
}

}  // namespace

TEST(Updater, VersionOrder) {
    const struct {
        const char* version;
        bool newer;
    } cases[] = {
        {"3.1.10", true},    {"3.2", true},        {"3.1.4.0", true},
        {"3.1.4", false},    {"3.2.0-beta", true}, {"3..1", false},
        {"3.01.4", false},   {" 3.2 ", true},      {"99999999999999999999.0", true},
        {"3.\u00B2", false}, {"3.1.3", false},     {"10", true},
        {"", false},         {"3.1.04", false},    {"4.0.0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Updater::is_newer(QString::fromUtf8(c.version), QStringLiteral("3.1.4")), c.newer) << c.version;
    // The part "0-beta" is not made of digits alone and yields no number, which leaves 3 and 2.
    // That is still newer than 3.1.4, since 2 > 1.
    EXPECT_EQ(Updater::version_numbers(QStringLiteral("3.2.0-beta")), (QStringList{"3", "2"}));
    // Leading zeros go, but a part of zeros alone keeps one digit, so "000" becomes "0" and not an
    // empty string.
    EXPECT_EQ(Updater::version_numbers(QStringLiteral("007.000")), (QStringList{"7", "0"}));
    EXPECT_EQ(Updater::compare_versions(QStringLiteral("3.01.4"), QStringLiteral("3.1.4")), 0);
    EXPECT_LT(Updater::compare_versions(QStringLiteral("9.9"), QStringLiteral("10")), 0);
}

// The version loses its surrounding blanks. The checksum is trimmed and also lowercased, so 64
// letters "A" between blanks come back as 64 letters "a". The unknown member "other" is passed
// over without an error.
TEST(Updater, ManifestMembers) {
    const QString sum(64, QLatin1Char('a'));
    const UpdateManifest m =
        Updater::parse_manifest(R"({"version": " 3.2.0 ", "download_url": "https://x.example/s.exe", "sha256": "  )" +
                                QString(64, QLatin1Char('A')).toUtf8() + R"(  ", "other": [1]})");
    EXPECT_EQ(m.version, "3.2.0");
    EXPECT_EQ(m.download_url, "https://x.example/s.exe");
    EXPECT_EQ(m.sha256, sum);

    // Members that are not strings count as missing; the last of duplicate keys wins.
    const UpdateManifest odd = Updater::parse_manifest(R"({"version": 3.10, "download_url": null, "sha256": true})");
    // A bare 3.10 is a JSON number and equals 3.1, so the text the sender meant could not be
    // recovered from it. It is left empty like null and true.
    EXPECT_TRUE(odd.version.isEmpty());
    EXPECT_TRUE(odd.download_url.isEmpty());
    EXPECT_TRUE(odd.sha256.isEmpty());
    EXPECT_EQ(Updater::parse_manifest(R"({"version": "1.0", "version": "3.3"})").version, "3.3");
    EXPECT_TRUE(Updater::parse_manifest("{}").version.isEmpty());
}

// Each body must raise an UpdateError rather than give an empty manifest, which is what "{}"
// gives. The bodies cover a byte order mark before the object, an array, HTML, no bytes at all,
// the non-JSON literal NaN, and the bytes C0 AF, which are not valid UTF-8.
TEST(Updater, ManifestThatIsNoObjectIsAFailure) {
    for (const QByteArray& body :
         {QByteArray("\xEF\xBB\xBF{\"version\": \"3.2\"}"), QByteArray("[1, 2]"), QByteArray("<html>"), QByteArray(""),
          QByteArray("{\"version\": NaN}"), QByteArray("{\"version\": \"3.\xC0\xAF\"}")}) {
        EXPECT_NE(reason_of([&] { Updater::parse_manifest(body); }), "(no error)") << body.toStdString();
    }
}

TEST(Updater, ChecksumCountsOnlyAsSixtyFourHexDigits) {
    // Sixteen digits repeated four times give the 64 that a SHA-256 sum has in hex.
    const QString good = QStringLiteral("0123456789abcdef").repeated(4);
    EXPECT_EQ(Updater::normalized_checksum(QStringLiteral(" \t") + good.toUpper() + QStringLiteral("\n")), good);
    EXPECT_EQ(Updater::normalized_checksum(good.left(63)), "");
    EXPECT_EQ(Updater::normalized_checksum(good + QLatin1Char('0')), "");
    EXPECT_EQ(Updater::normalized_checksum(good.left(63) + QLatin1Char('g')), "");
    // 32 digits, a blank and 31 digits make 64 characters again, so the length fits and only the
    // check of each character can refuse it. Blanks are dropped at the ends, not inside.
    EXPECT_EQ(Updater::normalized_checksum(good.left(32) + QLatin1Char(' ') + good.mid(33)), "");
}

// Dots become underscores, hyphens, letters and digits stay, and slashes, backslashes, colons and
// blanks are dropped. In the last case the four leading dots give four underscores after the fixed
// one, and ".bat" turns into "_bat", so the name has a single extension and no path separator.
TEST(Updater, InstallerNameKeepsOnlySafeCharacters) {
    EXPECT_EQ(Updater::installer_file_name(QStringLiteral("3.2.0")), "ZentaroCRM_3_2_0_Setup.exe");
    EXPECT_EQ(Updater::installer_file_name(QStringLiteral("3.2.0-beta")), "ZentaroCRM_3_2_0-beta_Setup.exe");
    EXPECT_EQ(Updater::installer_file_name(QStringLiteral("../../4.0 \\x/y:z.bat")),
              "ZentaroCRM_____4_0xyz_bat_Setup.exe");
}

TEST(Updater, DailyMarker) {
    QTemporaryDir home;
    const QString marker = QDir(home.path()).filePath(QStringLiteral(".zentaro_update_check"));
    const QDateTime now(QDate(2026, 12, 20), QTime(10, 30));
    // A marker that does not exist means no check has been made yet, so the next one is due.
    EXPECT_FALSE(Updater::checked_recently(marker, now));
    // The time is passed in, which lets the test place the marker at any age without waiting. This
    // first call also creates the file.
    Updater::touch_marker(marker, now.addSecs(-23 * 3600));
    EXPECT_TRUE(Updater::checked_recently(marker, now));
    // The same file gets an older time. An age of exactly 86400 seconds is no longer recent, so
    // the limit itself is excluded.
    Updater::touch_marker(marker, now.addSecs(-86400));
    EXPECT_FALSE(Updater::checked_recently(marker, now));
    // A marker dated in the future holds until its own time plus a day.
    Updater::touch_marker(marker, now.addSecs(3600));
    // The marker stands at now + 1 h. At now + 24 h its age is 23 h and it still holds; at now +
    // 25 h the age reaches 24 h and it stops.
    EXPECT_TRUE(Updater::checked_recently(marker, now.addSecs(86400)));
    EXPECT_FALSE(Updater::checked_recently(marker, now.addSecs(86400 + 3600)));
    // The file stays empty after several touches, so the check time is not kept in its contents.
    EXPECT_EQ(QFile(marker).size(), 0);

    // The folder "missing" is not there. touch_marker does not create it and reports an
    // UpdateError instead of failing silently.
    const QString unwritable = QDir(home.path()).filePath(QStringLiteral("missing/.zentaro_update_check"));
    EXPECT_TRUE(reason_of([&] { Updater::touch_marker(unwritable, now); }).startsWith("Не удалось записать"));
}

TEST(Updater, OnlyHttpsAddresses) {
    // The second argument is a label that opens the error text. The loop below passes "Адрес" and
    // compares the first five characters, which is the length of that label.
    EXPECT_EQ(Updater::https_url(QStringLiteral("https://u.example/update/latest.json"), "A").host(), "u.example");
    // The list covers other schemes, an address with no scheme, an empty one, and one with the
    // right scheme but no host.
    for (const char* bad : {"http://u.example/update/latest.json", "ftp://u.example/x", "file:///etc/passwd",
                            "u.example/update/latest.json", "", "https:///nohost"})
        EXPECT_EQ(reason_of([&] { Updater::https_url(QString::fromLatin1(bad), QStringLiteral("Адрес")); }).left(5),
                  "Адрес")
            << bad;
}

TEST(Updater, DownloadFolderIsNewAndPrivate) {
    // Two calls in a row must not share a folder, so neither download can meet files of the other.
    const QString a = Updater::make_download_folder(), b = Updater::make_download_folder();
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).isDir());
#ifndef Q_OS_WIN
    // The mask leaves out the owner's bits: whatever the owner may do, group and others must have
    // no read, write or execute right. Windows is left out because Qt's permission flags do not
    // reflect its access lists by default.
    EXPECT_EQ(QFile(a).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                        QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());
#endif
    // make_download_folder leaves removal to its caller, so the test deletes both folders itself.
    QDir(a).removeRecursively();
    QDir(b).removeRecursively();
}

// The manifest fetch against a local server whose certificate only this test trusts.
TEST(UpdaterFetch, HttpsWithCertificateAndRedirectChecks) {
    const TestCertificate cert = TestCertificate::make();
    HttpsTestServer server(cert);
    server.answer(QStringLiteral("/update/latest.json"), 200, R"({"version": "3.2.0"})");
    server.redirect(QStringLiteral("/moved.json"), server.url(QStringLiteral("/update/latest.json")));
    server.redirect(QStringLiteral("/plain.json"),
                    QStringLiteral("http://127.0.0.1:%1/update/latest.json").arg(server.port()));
    server.answer(QStringLiteral("/slow.json"), HttpsTestServer::Answer{200, QByteArray(100, ' '), {}, 1});  // 5 s

    const auto fetch = [](const QString& url, int timeout = 8000) { return fetch_manifest(QUrl(url), timeout); };
    // Not trusted yet: the certificate check is on.
    EXPECT_TRUE(reason_of([&] { fetch(server.url(QStringLiteral("/update/latest.json"))); }).contains("сертификат"));

    // Trust starts here and lasts to the end of the test. Were this object created before the
    // fetch above, that fetch would succeed and the certificate check would go untested.
    const TrustedCertificate trust(cert.certificate);
    EXPECT_EQ(fetch(server.url(QStringLiteral("/update/latest.json"))), R"({"version": "3.2.0"})");
    // The same certificate has to be valid for the name localhost too, as the host is checked
    // along with the signature.
    EXPECT_EQ(fetch(server.url(QStringLiteral("/update/latest.json"), QStringLiteral("localhost"))),
              R"({"version": "3.2.0"})");
    EXPECT_EQ(fetch(server.url(QStringLiteral("/moved.json"))), R"({"version": "3.2.0"})");
    // Empties the request log, so that the list compared below holds only what /plain.json caused.
    server.requests.clear();
    EXPECT_EQ(reason_of([&] { fetch(server.url(QStringLiteral("/plain.json"))); }),
              "Сервер перенаправил запрос на незащищённый адрес.");
    // One logged request shows that the redirect target was not asked for.
    EXPECT_EQ(server.requests, QStringList{"/plain.json"});
    EXPECT_EQ(reason_of([&] { fetch(server.url(QStringLiteral("/none.json"))); }),
              "Сервер обновлений ответил кодом 404.");
    // The limit of 1000 ms runs out well before the 5 s this answer takes. The message gives the
    // limit in seconds.
    EXPECT_EQ(reason_of([&] { fetch(server.url(QStringLiteral("/slow.json")), 1000); }),
              "Сервер обновлений не ответил за 1 с.");
}

// A manifest is small: a longer body is not read on, whether or not its length is declared.
TEST(UpdaterFetch, BodyPastTheLimitStopsTheDownload) {
    const TestCertificate cert = TestCertificate::make();
    HttpsTestServer server(cert);
    const TrustedCertificate trust(cert.certificate);
    const qsizetype limit = Updater::MANIFEST_MAX_BYTES;
    // The limit itself is accepted and one byte more is refused, each with and without a declared
    // length. The two larger sizes lie far past the limit.
    const struct {
        qsizetype size;
        bool without_length;
        bool accepted;
    } cases[] = {
        {limit, false, true},     {limit, true, true},        {limit + 1, false, false},
        {limit + 1, true, false}, {300 * 1024, false, false}, {4 * 1024 * 1024, true, false},
    };
    for (const auto& c : cases) {
        // The size alone appears twice in the table, so the flag is part of the path as 0 or 1,
        // for example /307200-0.json.
        const QString path = QStringLiteral("/%1-%2.json").arg(c.size).arg(c.without_length);
        // The JSON text is 20 bytes long and blanks fill the rest, so the body stays valid JSON at
        // any size. The assertion below stops the test if that text changes and the 20 does not.
        const QByteArray body = "{\"version\": \"3.2.0\"}" + QByteArray(c.size - 20, ' ');
        ASSERT_EQ(body.size(), c.size);
        server.answer(path, HttpsTestServer::Answer{200, body, {}, 0, c.without_length});
        const QUrl url(server.url(path));
        if (c.accepted)
            EXPECT_EQ(fetch_manifest(url, 8000), body) << c.size << " " << c.without_length;
        else
            EXPECT_EQ(reason_of([&] { fetch_manifest(url, 8000); }),
                      "Ответ сервера обновлений длиннее 64 КБ и не может быть описанием обновления: загрузка "
                      "остановлена.")
                << c.size << " " << c.without_length;
    }
}

TEST(UpdaterFetch, HostNameIsChecked) {
    // The certificate is made for updates.other.example, while the request goes to the local
    // server's own address.
    const TestCertificate other = TestCertificate::make(QStringLiteral("updates.other.example"), false);
    HttpsTestServer server(other);
    server.answer(QStringLiteral("/update/latest.json"), 200, "{}");
    const TrustedCertificate trust(other.certificate);
    // The certificate is trusted but names another host.
    EXPECT_TRUE(reason_of([&] {
                    fetch_manifest(QUrl(server.url(QStringLiteral("/update/latest.json"))), 8000);
                }).contains("сертификат"));
}
