// Hostile inputs, grouped by what they feed: each is refused with its message, or taken as
// plain text, and nothing is written where it should not be. Cases that other tests already
// cover (the quoting rules, the common refusals of a copy, the safe file name of a ticket)
// are not repeated here.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "documents/document_files.h"
#include "documents/document_templates.h"
#include "documents/order_pdf.h"
#include "maintenance/updater.h"
#include "orders/order_fixture.h"

namespace {

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every file under `dir`, relative, sorted.
QStringList files_under(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The reason of an UpdateError, or "(no error)".
QString update_reason(const std::function<void()>& f) {
    try {
        f();
    } catch (const UpdateError& e) {
        return e.reason();
    }
    return QStringLiteral("(no error)");
}

// The bytes of a fresh, seeded database file with one order.
QByteArray good_database() {
    SaverFixture f;
    f.create(intake_form());
    f.tdb.reopen();
    QTemporaryDir dir;
    const QString copy = QDir(dir.path()).filePath("copy.db");
    f.db().backup_to(copy);
    return file_bytes(copy);
}

Row order_row(const QString& ticket) {
    auto columns = std::make_shared<QStringList>(QStringList{"ticket_no", "c_name", "warranty_days"});
    return Row(columns, {ticket, QStringLiteral("Иванов"), 30});
}

}  // namespace

// ---- Document templates ----

TEST(HostileTemplates, MalformedOrMonstrousTemplatesComeBackAsStored) {
    // An odd run of braces leaves one alone; fields nested a thousand deep are refused.
    const QString deep = QString("{ticket:").repeated(1000) + QString(1000, QLatin1Char('}'));
    const QString cases[] = {
        QString(100001, QLatin1Char('{')),
        QString(100001, QLatin1Char('}')),
        deep,
        QStringLiteral("{ticket:{ticket:{ticket:{ticket}}}}"),
        QStringLiteral("{ticket:") + QString(1001, QLatin1Char('9')) + QLatin1Char('}'),
        QStringLiteral("{ticket:.99999999999999999999}"),
        QStringLiteral("{warranty_days:99999999999999999999d}"),
        QStringLiteral("{ticket"),
        QStringLiteral("Итого {total} {"),
        QStringLiteral("{ticket}}"),
        QStringLiteral("{\u0000}"),
    };
    for (const QString& tmpl : cases) {
        const QString out = DocumentTemplates::render_document_template(tmpl, order_row("ZT-1"), {}, 10);
        EXPECT_TRUE(out == DocumentTemplates::escape(tmpl)) << tmpl.left(40).toStdString();
    }
}

TEST(HostileTemplates, HugeButWellFormedTemplatesAreFilledWhole) {
    // A megabyte of text, fifty thousand escaped braces, and a field repeated ten thousand times.
    const QString text(1 << 20, QLatin1Char('x'));
    EXPECT_EQ(DocumentTemplates::render_document_template(text, order_row("ZT-1"), {}, 10), text);
    EXPECT_EQ(DocumentTemplates::render_document_template(QString("{{").repeated(50000), order_row("ZT-1"), {}, 10),
              QString(50000, QLatin1Char('{')));
    EXPECT_EQ(
        DocumentTemplates::render_document_template(QString("{ticket}").repeated(10000), order_row("<A&B>"), {}, 10),
        QString("&lt;A&amp;B&gt;").repeated(10000));
    // A value that holds braces is not read as a template again.
    EXPECT_EQ(DocumentTemplates::render_document_template("{ticket}", order_row("{client}"), {}, 10), "{client}");
}

// ---- Update manifests ----

TEST(HostileManifests, BodiesThatAreNoManifestAreRefusedWithTheirReason) {
    const QString not_json = QStringLiteral("Ответ сервера обновлений не является описанием обновления (JSON).");
    const QString not_utf8 = QStringLiteral("Ответ сервера обновлений не в кодировке UTF-8.");
    const QString no_object = QStringLiteral("Описание обновления на сервере не является объектом JSON.");
    const struct {
        QByteArray body;
        QString reason;
    } cases[] = {
        {QByteArray(100000, '['), not_json},
        {QByteArray("{\"version\": \"3.2\"}\x00garbage", 26), not_json},
        {QByteArray("\xFF\xFE{\x00\"\x00v\x00\"\x00:\x00\"\x003\x00\"\x00}\x00", 20), not_utf8},
        {"{\"version\": \"3.2\xF5\x80\"}", not_utf8},
        {"{\"version\": \"3.2\"", not_json},
        {"\"3.2.0\"", not_json},
        {"null", not_json},
        {"[{\"version\": \"9.0\"}]", no_object},
    };
    for (const auto& c : cases)
        EXPECT_EQ(update_reason([&] { Updater::parse_manifest(c.body); }).toStdString(), c.reason.toStdString())
            << c.body.left(30).toHex().toStdString();
}

TEST(HostileManifests, WrongTypesHugeVersionsAndBadChecksumsCountAsMissing) {
    const QString big(200000, QLatin1Char('9'));
    const UpdateManifest nested = Updater::parse_manifest(
        R"({"version": {"major": 9}, "download_url": ["https://x.example/a.exe"], "sha256": 12345})");
    EXPECT_TRUE(nested.version.isEmpty() && nested.download_url.isEmpty() && nested.sha256.isEmpty());

    // A version of two hundred thousand digits is simply newer, and its installer name stays a name.
    const UpdateManifest huge = Updater::parse_manifest("{\"version\": \"" + big.toUtf8() + ".1\"}");
    EXPECT_TRUE(Updater::is_newer(huge.version, QStringLiteral("3.1.4")));
    EXPECT_FALSE(Updater::is_newer(QStringLiteral("3.1.4"), huge.version));
    EXPECT_FALSE(Updater::is_newer(QStringLiteral("-1"), QStringLiteral("0")));
    EXPECT_FALSE(Updater::is_newer(QStringLiteral("3.2\u200B"), QStringLiteral("3.1.4")));  // "3" only

    // Checksums of 64 characters that are not all ASCII hex digits give no checksum.
    for (const QString& sum : {QString(64, QChar(0x0660)), QString(64, QChar(0xFF41)),
                               QString(63, QLatin1Char('a')) + QChar(0), QString(64, QLatin1Char('g'))})
        EXPECT_EQ(Updater::normalized_checksum(sum), "") << sum.toStdString();
}

TEST(HostileManifests, OnlyAWellFormedHttpsAddressWithAHostIsFollowed) {
    for (const char* bad :
         {"//x.example/a.exe", "https:x.example/a.exe", "https://exa mple.com/a.exe", "https://[::1/a.exe",
          "javascript:alert(1)", "https\u200B://x.example/a.exe", "data:application/octet-stream;base64,AAAA"})
        EXPECT_TRUE(update_reason([&] {
                        Updater::https_url(QString::fromUtf8(bad), QStringLiteral("Адрес"));
                    }).startsWith(QStringLiteral("Адрес должен быть защищённым адресом https://")))
            << bad;
    EXPECT_EQ(Updater::https_url(QStringLiteral("HTTPS://X.example/a.exe"), "A").scheme(), "https");
}

// ---- Database files opened as the live database ----

TEST(HostileDatabaseFiles, DamagedTruncatedAndForeignFilesAreRefusedUntouched) {
    const QByteArray good = good_database();
    ASSERT_GT(good.size(), 8192);
    QByteArray bad_magic = good;
    bad_magic.replace(0, 6, "MySQL!");
    QByteArray bad_page_size = good;
    bad_page_size[16] = char(0x03);  // 0x0300 = 768 is no power of two
    bad_page_size[17] = char(0x00);
    QByteArray wiped_schema = good;
    for (int i = 100; i < 4096; ++i) wiped_schema[i] = char(0xA5);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut to half", good.left(good.size() / 2)},
        {"cut inside the header", good.left(60)},
        {"other magic", bad_magic},
        {"impossible page size", bad_page_size},
        {"schema page overwritten", wiped_schema},
        {"zeros", QByteArray(good.size(), '\0')},
        {"a text file", QByteArray("Заказ;Дата\r\n").repeated(1000)},
    };
    FixedClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("zentaro_crm.db");
        write_bytes(path, c.bytes);
        try {
            DB db(path, InstallSettings::from_build(), clock);
            // An opened file must at least have been taken as it was, with nothing added.
            ADD_FAILURE() << "opened";
        } catch (const DbError& e) {
            EXPECT_FALSE(e.message().isEmpty());
            EXPECT_FALSE(e.message().startsWith("UNIQUE")) << e.message().toStdString();
        }
        EXPECT_EQ(file_bytes(path), c.bytes);
        EXPECT_EQ(files_under(dir.path()), QStringList{"zentaro_crm.db"});
    }
}

TEST(HostileDatabaseFiles, AFileThatSqliteMayOnlyReadRefusesEveryWriteWithItsMessage) {
    // A write version above 2 in the header makes SQLite treat the file as read-only for
    // everyone, root included; the program opens it and every save is refused.
    QByteArray bytes = good_database();
    bytes[18] = char(3);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("zentaro_crm.db");
    write_bytes(path, bytes);
    FixedClock clock;
    try {
        DB db(path, InstallSettings::from_build(), clock);
        const UserRecord admin = admin_user(db);
        OrderForm form = intake_form(QStringLiteral("ZT-0002"));
        const SaveResult r = OrderSaver(db, clock, admin).save(form, {});
        EXPECT_EQ(r.kind, SaveResult::Kind::Failed);
        EXPECT_TRUE(r.message.startsWith("База данных открыта только для чтения")) << r.message.toStdString();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith("База данных открыта только для чтения")) << e.message().toStdString();
    }
    EXPECT_EQ(file_bytes(path), bytes);
}

TEST(HostileDatabaseFiles, AFolderOrAMissingFolderInPlaceOfTheFileIsAnError) {
    QTemporaryDir dir;
    FixedClock clock;
    const QString folder = QDir(dir.path()).filePath("zentaro_crm.db");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_THROW(DB(folder, InstallSettings::from_build(), clock), DbError);
    EXPECT_THROW(DB(QDir(dir.path()).filePath("missing/zentaro_crm.db"), InstallSettings::from_build(), clock),
                 DbError);
    EXPECT_EQ(files_under(dir.path()), QStringList{});
}

// ---- Tickets with path characters ----

TEST(HostileTickets, PathCharactersStayTextAndDocumentsStayInTheirFolder) {
    const char* tickets[] = {"../../../../tmp/zt-escape",
                             "..\\..\\windows\\system32",
                             "/etc/passwd",
                             "C:\\Users\\x",
                             "a/b/c",
                             "CON",
                             "\u202Ereverse",
                             "ZT\t1\n2",
                             "%2e%2e%2fx"};
    SaverFixture f;
    for (const char* t : tickets) {
        SCOPED_TRACE(t);
        const QString ticket = QString::fromUtf8(t);
        const SaveResult r = f.save(intake_form(ticket));
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_EQ(f.db().scalar("SELECT ticket_no FROM repairs WHERE id = ?", {r.repair_id}).toString(),
                  ticket.trimmed());
        const QString pdf = OrderPdf(f.db(), f.tdb.dir(), OrderPdf::default_font_files())
                                .generate_repair_pdf(r.repair_id, QStringLiteral("receipt"));
        EXPECT_EQ(QFileInfo(pdf).absolutePath(), QDir(document_files::documents_dir(f.tdb.dir())).absolutePath());
    }
    // Only the database and the documents folder, one receipt per order.
    QStringList files = files_under(f.tdb.dir());
    files.removeAll("zentaro_crm.db");
    EXPECT_EQ(files.size(), int(std::size(tickets)));
    for (const QString& name : files) EXPECT_TRUE(name.startsWith("documents/")) << name.toStdString();
    EXPECT_FALSE(QFile::exists("/tmp/zt-escape_receipt.pdf"));
}

TEST(HostileTickets, TicketsThatCannotBeStoredAreRefusedWithTheirMessage) {
    SaverFixture f;
    const struct {
        QString ticket;
        QString message;
    } cases[] = {
        {QString(65, QLatin1Char('/')), OrderSaver::LONG_TICKET},
        {QString(1 << 20, QLatin1Char('A')), OrderSaver::LONG_TICKET},
        {QStringLiteral(" \t\r\n"), OrderSaver::NEED_TICKET},
    };
    for (const auto& c : cases) {
        const SaveResult r = f.save(intake_form(c.ticket));
        EXPECT_EQ(r.kind, SaveResult::Kind::Refused);
        EXPECT_EQ(r.message, c.message);
    }
    EXPECT_EQ(count(f.db(), "repairs"), 0);
    EXPECT_EQ(count(f.db(), "customers"), 0);
}
