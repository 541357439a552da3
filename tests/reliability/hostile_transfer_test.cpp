// Hostile files fed to the CSV import and to the restore, grouped by what they feed. The quoting
// rules, the header and encoding refusals of the import and the common refusals of a copy are
// tested with the import and the backups; the cases here are the malformed and monstrous ones.
#include <gtest/gtest.h>

#include "common/vocab.h"
#include "maintenance/data_import.h"
#include "maintenance/maintenance_fixture.h"
#include "orders/order_fixture.h"

namespace {

const QByteArray HEADER = "Заказ;Дата;Клиент;Телефон;Тип;Бренд;Модель;Неисправность;Статус;Сумма\r\n";

QByteArray record(const QByteArray& ticket, const QByteArray& issue = "Не включается", const QByteArray& amount = "10",
                  const QByteArray& end = "\r\n") {
    return ticket + ";2025-03-14;Иванов;+7 900;Ноутбук;ASUS;X1;" + issue + ";Новый;" + amount + end;
}

// What the import's reading makes of the bytes: "rows=N" with the error lines, or the refusal.
QString read_outcome(MaintenanceTest& t, const QByteArray& bytes) {
    const QString path = t.path_in(QStringLiteral("hostile.csv"));
    write_bytes(path, bytes);
    try {
        const auto r = data_import::read_orders(path, STATUS_VALUES);
        QStringList out{QStringLiteral("rows=%1").arg(r.rows.size())};
        out << r.errors;
        return out.join(QLatin1Char('\n'));
    } catch (const TransferError& e) {
        return e.text();
    }
}

QString utf8_refusal(int byte, qsizetype offset) {
    return QStringLiteral("файл не в кодировке UTF-8: недопустимый байт 0x%1 по смещению %2")
        .arg(QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0')))
        .arg(offset);
}

}  // namespace

// ---- The CSV import ----

TEST(HostileCsv, MalformedFilesGetTheirMessageAndImportNothing) {
    const QString header_error = data_import::HEADER_ERROR;
    const qsizetype h = HEADER.size();
    QByteArray utf16;
    for (const QChar c : QString::fromUtf8(HEADER + record("ZT-1")))
        utf16 += char(c.unicode() & 0xff), utf16 += char(c.unicode() >> 8);
    QByteArray wide_header = HEADER;
    wide_header.chop(2);
    wide_header += QByteArray(";x").repeated(100000 - 10) + "\r\n";
    const struct {
        const char* name;
        QByteArray bytes;
        QString outcome;
    } cases[] = {
        {"quote never closed in the header", "\"Заказ;Дата\r\n" + record("ZT-1"),
         QStringLiteral("CSV повреждён: кавычка в записи 1 не закрыта до конца файла")},
        {"quote never closed in the third record", HEADER + record("ZT-1") + record("\"ZT-2"),
         QStringLiteral("CSV повреждён: кавычка в записи 3 не закрыта до конца файла")},
        {"a UTF-16 file, NULs everywhere", "\xFF\xFE" + utf16, utf8_refusal(0xFF, 0)},
        {"UTF-16 without its mark", utf16, header_error},
        {"overlong slash", HEADER + record("ZT-\xC0\xAF"), utf8_refusal(0xC0, h + 3)},
        {"lone continuation byte", HEADER + record("ZT-\x80"), utf8_refusal(0x80, h + 3)},
        {"beyond U+10FFFF", HEADER + record("ZT-\xF4\x90\x80\x80"), utf8_refusal(0xF4, h + 3)},
        {"sequence cut by the end of the file", HEADER + record("ZT-1") + "\xE2\x82",
         utf8_refusal(0xE2, h + record("ZT-1").size())},
        {"100 000 columns in the header", wide_header + record("ZT-1"), header_error},
        {"100 000 columns in a record", HEADER + QByteArray("x;").repeated(100000) + "\r\n",
         QStringLiteral("rows=0\nСтрока 2: неверное количество колонок")},
        {"a megabyte of digits as the amount", HEADER + record("ZT-1", "x", QByteArray(1 << 20, '7')),
         QStringLiteral("rows=0\nСтрока 2: некорректная сумма")},
    };
    MaintenanceTest t;
    t.add_order(QStringLiteral("ZT-0001"), t.add_customer(QStringLiteral("Пётр"), QStringLiteral("1")));
    const QByteArray before = digest(t.tdb.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_outcome(t, c.bytes).left(300).toStdString(), c.outcome.toStdString());
    }
    // Nothing was imported: reading writes nothing at all.
    EXPECT_EQ(digest(t.tdb.path()), before);
    EXPECT_FALSE(QFileInfo::exists(t.backups.backups_dir()));
}

TEST(HostileCsv, OddButWellFormedFilesReadEveryRecord) {
    MaintenanceTest t;
    // Mixed line ends: CR LF, LF and a lone CR, with a blank line of each between.
    const QByteArray mixed = HEADER + record("ZT-1", "a", "1", "\r\n") + "\r\n" + record("ZT-2", "b", "2", "\n") +
                             "\n" + record("ZT-3", "c", "3", "\r") + "\r" + record("ZT-4", "d", "4", "");
    EXPECT_EQ(read_outcome(t, mixed), "rows=4");

    // A megabyte-long issue, a NUL inside a quoted field and quotes doubled a thousand times are text.
    const QByteArray big_issue(1 << 20, 'z');
    const QByteArray quoted = "\"" + QByteArray("\"\"").repeated(1000) + "\"";
    const QString path = t.path_in(QStringLiteral("odd.csv"));
    write_bytes(
        path, HEADER + record("ZT-5", big_issue) + record("ZT-6", QByteArray("\"a\0b\"", 5)) + record("ZT-7", quoted));
    const auto r = data_import::read_orders(path, STATUS_VALUES);
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join("\n").toStdString();
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].issue.size(), 1 << 20);
    EXPECT_EQ(r.rows[1].issue, QString::fromUtf8("a\0b", 3));
    EXPECT_EQ(r.rows[2].issue, QString(1000, QLatin1Char('"')));
    const auto counts = data_import::import_orders(t.db(), r.rows, 1, QStringLiteral("2026-12-20 10:00:00"));
    EXPECT_EQ(counts.added, 3);
    EXPECT_EQ(t.db().scalar("SELECT length(issue) FROM repairs WHERE ticket_no = 'ZT-5'").toLongLong(), 1 << 20);
}

// ---- Database files chosen for a restore ----

TEST(HostileRestoreFiles, TruncatedEmptyAndOddCopiesAreRefusedWithTheirReason) {
    MaintenanceTest t;
    const QString good = t.path_in(QStringLiteral("good.db"));
    t.backups.backup_to(good);
    const QByteArray bytes = file_bytes(good);
    QByteArray big_page = bytes;
    big_page[16] = char(0xFF);  // page size 65280: no power of two
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut to half", bytes.left(bytes.size() / 2)},
        {"cut to its header", bytes.left(100)},
        {"empty", QByteArray()},
        {"impossible page size", big_page},
        {"only the magic", QByteArray("SQLite format 3\0", 16)},
    };
    const QByteArray live_before = digest(t.tdb.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = t.path_in(QStringLiteral("chosen.db"));
        write_bytes(copy, c.bytes);
        try {
            t.backups.stage_restore(copy);
            ADD_FAILURE() << "accepted";
        } catch (const TransferError& e) {
            EXPECT_FALSE(e.text().isEmpty());
        } catch (const DbError& e) {
            ADD_FAILURE() << "DbError: " << e.message().toStdString();
        }
        EXPECT_EQ(file_bytes(copy), c.bytes);
        EXPECT_EQ(digest(t.tdb.path()), live_before);
        EXPECT_FALSE(QFileInfo::exists(t.backups.backups_dir()));
    }
}

TEST(HostileRestoreFiles, ACopyInAFormatSqliteOnlyReadsIsRefusedBeforeTheLiveFileChanges) {
    // Restored as it is, such a copy would leave a live database that takes no write, not even
    // the one that puts the old database back.
    MaintenanceTest t;
    const QString copy = t.path_in(QStringLiteral("chosen.db"));
    t.backups.backup_to(copy);
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(18);
        f.write("\x03", 1);
    }
    const QByteArray chosen = file_bytes(copy);
    const QByteArray live_before = digest(t.tdb.path());
    try {
        t.backups.stage_restore(copy);
        ADD_FAILURE() << "accepted";
    } catch (const TransferError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Копия помечена как доступная только для чтения (версия записи 3 в "
                                           "заголовке файла), восстановить её нельзя."));
    }
    EXPECT_EQ(file_bytes(copy), chosen);
    EXPECT_EQ(digest(t.tdb.path()), live_before);
    const SaveResult r = OrderSaver(t.db(), t.tdb.clock, admin_user(t.db())).save(intake_form(), {});
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
}
