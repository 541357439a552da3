// Under the usual creation mask 022 whatever the program writes stays its user's: folders
// 0700, files 0600, and an older data folder is closed at start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/startup.h"
#include "common/paths.h"
#include "common/private_files.h"
#include "documents/order_pdf.h"
#include "maintenance/backups.h"
#include "maintenance/order_csv.h"
#include "orders/order_media.h"
#include "store/db.h"
#include "support/fakes.h"

namespace {

// The usual mask of a desktop session for the length of a test; the test program's own after it.
struct UsualMask {
    // umask() returns the mask it replaces, so this one call both sets 022 and saves the value
    // that the destructor puts back.
    mode_t before = ::umask(022);
    ~UsualMask() { ::umask(before); }
};

// Uses lstat, so a link would report its own mode and not its target's. A missing path gives -1,
// which equals no expected mode, so a file that was never written fails the check. The 07777 mask
// keeps the setuid, setgid and sticky bits in the comparison.
int mode_of(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

mode_t current_mask() {
    // The mask can only be read by setting another, so it is 0 for a moment and then put back. The
    // mask belongs to the whole process, so no other thread should create files meanwhile.
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// The mode is set by chmod after writing because the mode at creation is cut by the current mask:
// under 077 a wanted 0644 would come out as 0600. A failed ASSERT here leaves only this helper,
// and the calling test goes on.
void write_file(const QString& path, const QByteArray& bytes, int mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// The customer goes in first because the order needs its id. Returns the id of the order's row in
// repairs.
qint64 add_order(DB& db) {
    const qint64 customer = db.exec(
                                  "INSERT INTO customers(full_name, phone, created_at) VALUES('Иванов Иван', '+7 900', "
                                  "'2026-01-01 09:00:00')")
                                .last_insert_id;
    return db
        .exec(
            "INSERT INTO repairs(ticket_no, customer_id, device_type, issue, status, received_at, created_at, "
            "updated_at) VALUES('ZT-0001', ?, 'Ноутбук', 'Не включается', 'Новый', '2026-03-14', "
            "'2026-03-14 09:00:00', '2026-03-14 09:00:00')",
            {customer})
        .last_insert_id;
}

TEST(PrivateFiles, WhatTheProgramWritesIsTheUsersAlone) {
    // Declared first and so destroyed last: it also undoes the mask that restrict_new_files() sets
    // below.
    const UsualMask usual;
    QTemporaryDir home;
    const QString data = QDir(home.path()).filePath(".local/share/zentarocrm");
    const auto in_data = [&](const QString& name) { return QDir(data).filePath(name); };
    const auto in_home = [&](const QString& name) { return QDir(home.path()).filePath(name); };

    // The first start, as main() runs it.
    private_files::restrict_new_files();
    // Comes after the mask is restricted, and the folder must be made first, since the lock file
    // and the database go into it.
    ASSERT_EQ(prepare_data_dir(data), data);
    EXPECT_EQ(mode_of(data), 0700);
    const InstanceLock lock(data);
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(mode_of(in_data(InstanceLock::FILE_NAME)), 0600);
    FixedClock clock;
    const InstallSettings settings = InstallSettings::from_build();
    OpenedDatabase opened = open_database(db_path_in(data), settings, clock);
    ASSERT_TRUE(opened.db) << opened.error.toStdString();
    DB& db = *opened.db;
    EXPECT_EQ(mode_of(db.path()), 0600);

    // A save: SQLite's journal takes the database file's rights.
    qint64 order = 0;
    {
        Transaction tx(db);
        order = add_order(db);
        // Checked while the transaction is still open: SQLite creates the rollback journal at the
        // first write and normally removes it at commit.
        EXPECT_EQ(mode_of(db.path() + "-journal"), 0600);
        tx.commit();
    }
    EXPECT_EQ(mode_of(db.path()), 0600);

    // Backups: automatic, chosen, before an import, and a restore's staged copy.
    Backups backups(db, data, clock, settings);
    const QString automatic = backups.auto_backup();
    const QString chosen = in_home("copy.db");
    backups.backup_to(chosen);
    const QString recovery = backups.recovery_snapshot();
    ASSERT_TRUE(QFile::copy(chosen, in_home("picked.db")));
    // The picked file is opened to others on purpose. A plain copy would carry its 0644 over, so a
    // staged copy at 0600 shows that the rights were narrowed on the way.
    ASSERT_EQ(::chmod(QFile::encodeName(in_home("picked.db")).constData(), 0644), 0);
    const QString staged = backups.stage_restore(in_home("picked.db"));
    for (const QString& dir : {in_data("backups"), in_data("restore_staging")})
        EXPECT_EQ(mode_of(dir), 0700) << dir.toStdString();
    for (const QString& file : {automatic, chosen, recovery, staged})
        EXPECT_EQ(mode_of(file), 0600) << file.toStdString();

    // A document, and the same document printed again over a file that was open to others.
    OrderPdf pdf(db, data, OrderPdf::default_font_files());
    const QString receipt = pdf.generate_repair_pdf(order, "receipt");
    EXPECT_EQ(mode_of(in_data("documents")), 0700);
    EXPECT_EQ(mode_of(receipt), 0600);
    // A mask acts only when a file is created, so writing over an existing 0644 file would leave
    // it at 0644. The returned path must be the same one, or the last check would look at a file
    // that was not rewritten.
    ASSERT_EQ(::chmod(QFile::encodeName(receipt).constData(), 0644), 0);
    EXPECT_EQ(pdf.generate_repair_pdf(order, "receipt"), receipt);
    EXPECT_EQ(mode_of(receipt), 0600);

    // Attachments: a photo open to all and a private one both arrive private.
    const OrderMedia media(db, clock, data);
    write_file(in_home("open.jpg"), "jpeg", 0644);
    write_file(in_home("private.jpg"), "jpeg", 0600);
    const QString open_copy = media.copy_into_order(order, in_home("open.jpg"));
    const QString private_copy = media.copy_into_order(order, in_home("private.jpg"));
    EXPECT_EQ(mode_of(in_data("attachments")), 0700);
    EXPECT_EQ(mode_of(media.order_folder(order)), 0700);
    EXPECT_EQ(mode_of(open_copy), 0600);
    EXPECT_EQ(mode_of(private_copy), 0600);

    // The CSV export, new and over an existing file that others could read.
    OrderCsv(db).export_to(in_home("new.csv"));
    write_file(in_home("old.csv"), "old", 0644);
    // As with the receipt, the file already exists, so the mask alone could not bring it from 0644
    // to 0600.
    OrderCsv(db).export_to(in_home("old.csv"));
    EXPECT_EQ(mode_of(in_home("new.csv")), 0600);
    EXPECT_EQ(mode_of(in_home("old.csv")), 0600);
}

TEST(PrivateFiles, AnOlderDataFolderIsClosedAtStartWithoutFollowingLinks) {
    const UsualMask usual;
    QTemporaryDir home;
    const QString data = QDir(home.path()).filePath("zentarocrm");
    const auto in_data = [&](const QString& name) { return QDir(data).filePath(name); };
    ASSERT_TRUE(QDir().mkpath(in_data("attachments/7")));
    ASSERT_TRUE(QDir().mkpath(in_data("backups")));
    // The empty name stands for the data folder itself. Modes are set outright, so the starting
    // point does not depend on the mask.
    for (const char* dir : {"", "attachments", "attachments/7", "backups"})
        ASSERT_EQ(::chmod(QFile::encodeName(in_data(dir)).constData(), 0755), 0);
    write_file(in_data("zentaro_crm.db"), "db", 0644);
    write_file(in_data("backups/zentaro_20260101_090000.db"), "db", 0664);
    write_file(in_data("attachments/7/photo.jpg"), "jpeg", 0644);
    write_file(in_data("attachments/7/run.sh"), "#!", 0755);
    const QString outside = QDir(home.path()).filePath("elsewhere.txt");
    write_file(outside, "not ours", 0644);
    // chmod() follows links, so a walk that applied it to each entry would change elsewhere.txt
    // through this one.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(in_data("link")).constData()), 0);

    // restrict_new_files() is not called in this test, so the modes checked below come from
    // prepare_data_dir() alone.
    prepare_data_dir(data);
    for (const char* dir : {"", "attachments", "attachments/7", "backups"})
        EXPECT_EQ(mode_of(in_data(dir)), 0700) << dir;
    for (const char* file : {"zentaro_crm.db", "backups/zentaro_20260101_090000.db", "attachments/7/photo.jpg"})
        EXPECT_EQ(mode_of(in_data(file)), 0600) << file;
    // Group and other bits go and the owner's stay: 0755 becomes 0700, just as 0644 and 0664
    // become 0600 above.
    EXPECT_EQ(mode_of(in_data("attachments/7/run.sh")), 0700) << "the owner's own bits stay";
    EXPECT_EQ(mode_of(outside), 0644) << "a link is not followed";
}

TEST(PrivateFiles, ProgramsStartedFromHereGetTheUsersOwnMask) {
    const UsualMask usual;
    private_files::restrict_new_files();
    // 077 takes away all group and other bits: a file asked for as 0666 is created 0600, a folder
    // asked for as 0777 is created 0700.
    EXPECT_EQ(current_mask(), mode_t(077));
    {
        // For as long as this object lives, the mask is the 022 that was in force before
        // restrict_new_files(). Leaving the block brings 077 back, so the program's own files stay
        // private after a child is started.
        const private_files::ForChild child;
        EXPECT_EQ(current_mask(), mode_t(022));
    }
    EXPECT_EQ(current_mask(), mode_t(077));
}

}  // namespace
