/*
 * Exercises how OrderMedia copies picked files into an order's attachments folder, records them in
 * the database and decides which recorded paths may be opened. The fixture saves one order before
 * each of its tests, and source files come from a temporary folder of their own, apart from the
 * order data. Copying tests call copy_into_order directly; record tests pass the path it returns
 * to add_record, then read back through list or openable_path. A refused or failed copy arrives as
 * MediaCopyError, and the order's folder must then hold nothing.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <cerrno>
#include <csignal>

#include "order_fixture.h"
#include "orders/order_media.h"

namespace {

// Missing parent folders are created, so a test can write into an order folder that does not exist
// yet. The open is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value. The content is flushed when the QFile is destroyed on return, before the caller uses the
// path.
QString write_file(const QString& dir, const QString& name, const QByteArray& content) {
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

// GoogleTest builds a new fixture for each test, so records and files do not carry over from one
// test to the next.
struct OrderMediaFiles : ::testing::Test {
    TestDb tdb;
    QTemporaryDir picked;
    qint64 order = 0;
    // Built from tdb, so tdb must stay declared above it: members are initialised in order of
    // declaration.
    OrderMedia media{tdb.db(), tdb.clock, tdb.dir()};

    void SetUp() override {
        const SaveResult r = OrderSaver(tdb.db(), tdb.clock, admin_user(tdb.db())).save(intake_form(), {});
        // A fatal failure here keeps the test body from running with order still 0.
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        order = r.repair_id;
    }
};

}  // namespace

// The extension starts at the last dot and keeps its case, but leading dots do not count: "..a"
// has none, while "a..b" gives ".b". The type ignores case and looks at that last extension only,
// so "v.mp4.txt" is a photo, as is anything not known as video.
TEST(OrderMediaRules, ExtensionAndType) {
    const struct {
        const char* name;
        const char* ext;
        const char* type;
    } cases[] = {
        {"Фото.JPG", ".JPG", "photo"}, {"clip.MOV", ".MOV", "video"},  {"archive.tar.gz", ".gz", "photo"},
        {".hidden", "", "photo"},      {"noext", "", "photo"},         {"file.", ".", "photo"},
        {"..a", "", "photo"},          {"a..b", ".b", "photo"},        {"x.webp", ".webp", "photo"},
        {"v.Mkv", ".Mkv", "video"},    {"v.avi", ".avi", "video"},     {"v.mp4", ".mp4", "video"},
        {".mov", "", "photo"},         {"v.mp4.txt", ".txt", "photo"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(OrderMedia::extension_of(name), QString::fromUtf8(c.ext)) << c.name;
        EXPECT_EQ(OrderMedia::media_type_of(name), QString::fromUtf8(c.type)) << c.name;
    }
    EXPECT_EQ(OrderMedia::type_label(QStringLiteral("video")), "Видео");
    EXPECT_EQ(OrderMedia::type_label(QStringLiteral("photo")), "Фото");
    // A null type gets the photo label too.
    EXPECT_EQ(OrderMedia::type_label(QString()), "Фото");
}

TEST_F(OrderMediaFiles, CopyTakesARandomNameTheExtensionAndTheModificationTime) {
    const QString source = write_file(picked.path(), QStringLiteral("Фото.JPG"), "jpeg bytes");
    // A fixed past moment, so a copy stamped with the time of copying would fail the comparison
    // below.
    const QDateTime taken(QDate(2024, 5, 17), QTime(8, 15, 42));
    {
        QFile f(source);
        // ReadWrite gives the open handle that setFileTime needs without truncating the content,
        // as WriteOnly would.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(taken, QFileDevice::FileModificationTime));
    }
    const QString a = media.copy_into_order(order, source);
    const QString b = media.copy_into_order(order, source);
    // Copying the same source twice must give two files, otherwise the second would replace the
    // first.
    EXPECT_NE(a, b);
    for (const QString& copy : {a, b}) {
        const QFileInfo info(copy);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.JPG$")).match(info.fileName()).hasMatch())
            << copy.toStdString();
        EXPECT_EQ(info.absolutePath(), QDir(tdb.dir()).filePath(QStringLiteral("attachments/%1").arg(order)));
        EXPECT_EQ(info.lastModified(), taken);
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "jpeg bytes");
    }
    // Without an extension the name is the 32 digits alone, with no trailing dot.
    const QString bare = media.copy_into_order(order, write_file(picked.path(), QStringLiteral("noext"), "x"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QFileInfo(bare).fileName()).hasMatch());
}

TEST_F(OrderMediaFiles, FailedCopyLeavesNothing) {
    try {
        media.copy_into_order(order, QDir(picked.path()).filePath(QStringLiteral("gone.jpg")));
        FAIL() << "copied a missing file";
    } catch (const MediaCopyError& e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
    // This also holds if the folder was never created.
    EXPECT_TRUE(QDir(media.order_folder(order)).isEmpty());
}

#ifndef Q_OS_WIN
// Only a regular file, or a link to one, is copied; a pipe, a device, a folder or a link to
// one of them is refused before it is opened (opening a pipe would wait for a writer for good).
TEST_F(OrderMediaFiles, OnlyRegularFilesAreCopied) {
    // The refused items carry a .jpg name where they can, so the refusal has to come from the kind
    // of file and not from its extension.
    const QString fifo = QDir(picked.path()).filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString regular = write_file(picked.path(), QStringLiteral("photo.jpg"), "jpeg");
    QFile::link(regular, picked.path() + QStringLiteral("/to_photo.jpg"));
    QFile::link(fifo, picked.path() + QStringLiteral("/to_pipe.jpg"));
    // Reading /dev/zero never reaches an end, so a copy that followed this link would not finish.
    QFile::link(QStringLiteral("/dev/zero"), picked.path() + QStringLiteral("/to_zero.jpg"));
    QDir(picked.path()).mkdir(QStringLiteral("folder.jpg"));
    const struct {
        QString path;
        bool copied;
    } cases[] = {
        {regular, true},
        {picked.path() + QStringLiteral("/to_photo.jpg"), true},
        {fifo, false},
        {picked.path() + QStringLiteral("/to_pipe.jpg"), false},
        {QStringLiteral("/dev/zero"), false},
        {QStringLiteral("/dev/null"), false},
        {picked.path() + QStringLiteral("/to_zero.jpg"), false},
        {picked.path() + QStringLiteral("/folder.jpg"), false},
    };
    for (const auto& c : cases) {
        if (c.copied) {
            QFile copy(media.copy_into_order(order, c.path));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << c.path.toStdString();
            EXPECT_EQ(copy.readAll(), "jpeg");
            // Removed so that the empty-folder check of the refused cases that follow still holds.
            copy.remove();
            continue;
        }
        try {
            media.copy_into_order(order, c.path);
            // Unlike FAIL, this does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << "copied " << c.path.toStdString();
        } catch (const MediaCopyError& e) {
            EXPECT_EQ(e.text(),
                      "это не обычный файл, а папка, канал или устройство. Добавить можно только файл фото "
                      "или видео.")
                << c.path.toStdString();
        }
        EXPECT_TRUE(QDir(media.order_folder(order)).isEmpty()) << c.path.toStdString();
    }
}
#endif

#ifndef Q_OS_WIN
// A disk that fills up during the copy first takes part of a chunk; the failure then reported
// is the system's own (here the file size limit standing in for a full disk), not "Unknown error".
TEST_F(OrderMediaFiles, CopyCutShortReportsTheSystemsText) {
    const QString source = write_file(picked.path(), QStringLiteral("big.jpg"), QByteArray(3 << 20, 'x'));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; when it is ignored, the write past the limit fails with
    // EFBIG instead.
    const auto saved_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. It comes to
    // 1572864 bytes, half of the 3145728-byte source.
    small.rlim_cur = (1 << 20) + (1 << 19);  // the second chunk goes in by half
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The text is kept and checked only after the limit and the signal handler are restored, as
    // both apply to the whole test process. If no exception came, it stays empty and the
    // comparison fails.
    QString text;
    try {
        media.copy_into_order(order, source);
    } catch (const MediaCopyError& e) {
        text = e.text();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_signal);
    EXPECT_EQ(text, qt_error_string(EFBIG));
    EXPECT_TRUE(QDir(media.order_folder(order)).isEmpty());
}
#endif

// A copy that the file system cannot name says what to do before the system's text.
TEST_F(OrderMediaFiles, OverlongNameIsExplained) {
    // The copy keeps the extension: 32 digits and this one make more than a name may hold.
    const QString name = QStringLiteral("a.") + QString(240, QLatin1Char('j'));
    // The source name has 2 + 240 = 242 characters and fits the usual limit of 255 bytes; the
    // copy's would need 32 + 1 + 240 = 273.
    const QString source = write_file(picked.path(), name, "x");
    // Shows that the source itself could be created, so the error below concerns the name of the
    // copy.
    ASSERT_TRUE(QFileInfo::exists(source));
    try {
        media.copy_into_order(order, source);
        FAIL() << "copied into an overlong name";
    } catch (const MediaCopyError& e) {
        EXPECT_TRUE(e.text().startsWith("слишком длинное имя файла или путь к нему. Переименуйте файл покороче"))
            << e.text().toStdString();
        EXPECT_TRUE(e.text().endsWith("\n" + qt_error_string(ENAMETOOLONG))) << e.text().toStdString();
    }
    EXPECT_TRUE(QDir(media.order_folder(order)).isEmpty());
}

TEST_F(OrderMediaFiles, RecordsListInOrderOfAttaching) {
    const QString source = write_file(picked.path(), QStringLiteral("clip.MOV"), "mov");
    const QString copy = media.copy_into_order(order, source);
    const qint64 first = media.add_record(order, copy, QStringLiteral("clip.MOV"), QStringLiteral("Корпус"));
    // Both records share one copy ending in .MOV, yet this one must come back as a photo: the type
    // follows the name passed in, not the stored path.
    const qint64 second = media.add_record(order, copy, QStringLiteral("Фото.JPG"), QString());
    const std::vector<MediaEntry> list = media.list(order);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, first);
    EXPECT_EQ(list[0].media_type, "video");
    EXPECT_EQ(list[0].comment, "Корпус");
    EXPECT_EQ(list[0].created_at, "2026-12-20 10:30:00");
    EXPECT_EQ(list[1].id, second);
    EXPECT_EQ(list[1].media_type, "photo");
    EXPECT_TRUE(media.list(order + 1).empty());
}

// A stored path opens only when it lies inside attachments/<that order's id>/.
TEST_F(OrderMediaFiles, OnlyCopiesInsideTheOrdersFolderOpen) {
    const QString inside = media.copy_into_order(order, write_file(picked.path(), QStringLiteral("a.jpg"), "a"));
    const qint64 good = media.add_record(order, inside, QStringLiteral("a.jpg"), {});
    // The path returned is the canonical one, with links resolved.
    EXPECT_EQ(media.openable_path(good, order), QFileInfo(inside).canonicalFilePath());
    // The same record asked for under another order.
    EXPECT_EQ(media.openable_path(good, order + 1), std::nullopt);

    const QString other_order = QDir(tdb.dir()).filePath(QStringLiteral("attachments/%1").arg(order + 1));
    const QString attachments = QDir(tdb.dir()).filePath(QStringLiteral("attachments"));
    const QString folder = media.order_folder(order);
    // The link lies inside the order's folder but its target does not, so comparing the unresolved
    // path would let it through.
    QFile::link(picked.path() + QStringLiteral("/a.jpg"), folder + QStringLiteral("/link.jpg"));
    // The files written here exist, so their refusal rests on location alone. For order 1,
    // "attachments/1x" begins with the same text as "attachments/1", which a plain prefix
    // comparison would accept; the path with "../../" also starts inside the folder, then climbs
    // out of it. The folder itself and an empty path are refused as well.
    const QString outside_paths[] = {
        write_file(picked.path(), QStringLiteral("program.exe"), "MZ"),
        write_file(other_order, QStringLiteral("b.jpg"), "b"),
        write_file(attachments, QStringLiteral("c.jpg"), "c"),
        write_file(tdb.dir() + QStringLiteral("/attachments/%1x").arg(order), QStringLiteral("d.jpg"), "d"),
        folder + QStringLiteral("/../../") + QFileInfo(tdb.path()).fileName(),
        folder + QStringLiteral("/link.jpg"),
        folder,
        QString(),
    };
    for (const QString& path : outside_paths) {
        // Each path is recorded under this same order, so a mismatch of order ids cannot be what
        // refuses it.
        const qint64 id = media.add_record(order, path, QStringLiteral("x.jpg"), {});
        EXPECT_EQ(media.openable_path(id, order), std::nullopt) << path.toStdString();
    }
    // The record remains, but once its file is gone there is nothing to open.
    QFile::remove(inside);
    EXPECT_EQ(media.openable_path(good, order), std::nullopt);
}
