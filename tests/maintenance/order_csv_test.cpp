/*
 * Checks the way of orders into a CSV file and back: quoting and guarding single fields, exporting
 * a database, parsing and testing the records, and importing the accepted rows. The reader has two
 * kinds of failure: a wrong header, encoding or quoting throws TransferError for the whole file,
 * while a bad record only adds a numbered text beside the rows that passed. The import takes rows
 * already read, skips known tickets, finds or adds customers, and writes either everything or
 * nothing. Tests that need a database or a file make their own MaintenanceTest; the round trips
 * use two, so that source and target can be compared.
 */
#include <gtest/gtest.h>

#include "common/formats.h"
#include "common/vocab.h"
#include "maintenance/data_import.h"
#include "maintenance/order_csv.h"
#include "maintenance_fixture.h"

using data_import::HEADERS;

namespace {

// Serves both as input and as the expected start of an export. It has no byte order mark, and its
// size counts UTF-8 bytes, which the offset check further down relies on.
const QByteArray HEADER_LINE = "Заказ;Дата;Клиент;Телефон;Тип;Бренд;Модель;Неисправность;Статус;Сумма\r\n";

// Each call overwrites the same in.csv, so one fixture can serve many variants in turn.
data_import::ReadResult read_text(MaintenanceTest& t, const QByteArray& bytes) {
    const QString path = t.path_in(QStringLiteral("in.csv"));
    write_bytes(path, bytes);
    return data_import::read_orders(path, STATUS_VALUES);
}

// Gives the text of a failure that refuses the whole file. Errors of single records do not throw,
// so a file that has only those also comes back as "accepted".
QString header_failure(MaintenanceTest& t, const QByteArray& bytes) {
    try {
        read_text(t, bytes);
    } catch (const TransferError& e) {
        return e.text();
    }
    return QStringLiteral("accepted");
}

// Joins the arguments as they are, without quoting: a semicolon or a quote inside one would shift
// the columns.
QByteArray record(const char* ticket, const char* date, const char* status, const char* amount) {
    return QByteArray(ticket) + ";" + date + ";Иванов Иван;+7 900 000-00-00;Ноутбук;ASUS;VivoBook;Не включается;" +
           status + ";" + amount + "\r\n";
}

}  // namespace

// A semicolon, a quote, a line feed or a carriage return puts the field in quotes, and inner
// quotes are doubled. A leading space or equals sign changes nothing at this level; the apostrophe
// is the work of append_csv_text.
TEST(OrderCsv, WriterQuotesOnlyWhatNeedsItAndEndsRecordsWithCrLf) {
    const std::pair<const char*, const char*> cases[] = {
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\rx", "\"cr\rx\""},
        {" abc", " abc"},
        {"", ""},
        {"=1+1", "=1+1"},
    };
    for (const auto& [field, written] : cases) {
        QByteArray out;
        data_import::append_csv_field(out, field, qsizetype(strlen(field)));
        EXPECT_EQ(out, QByteArray(written)) << field;
    }
    QByteArray rec;
    // A null string is written like an empty one, so the column keeps its place: "ZT-1;;" and then
    // the quoted third field.
    data_import::append_csv_record(rec, {QStringLiteral("ZT-1"), QString(), QStringLiteral("a;b")});
    EXPECT_EQ(rec, QByteArray("ZT-1;;\"a;b\"\r\n"));
}

// The expected results fix the order of the steps: control characters go first, then the
// apostrophe is added, then the field is quoted. "\x01=x" shows why: tested before the removal, it
// would not begin with an equals sign and would come out unguarded.
TEST(OrderCsv, TextsASpreadsheetWouldRunAreWrittenWithAnApostropheAndNoControlCharacters) {
    // Tab, carriage return and line feed survive the removal of control characters, but a leading
    // line feed gets quotes and no apostrophe. C1 characters are two bytes in UTF-8 (C2 85, C2
    // 9F), and the no-break space C2 A0 right above that range must stay. The literal with \x01 is
    // split because the following "b" would otherwise be read as another hex digit.
    const std::pair<const char*, const char*> cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+7 900", "'+7 900"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"'=x", "''=x"},  // an apostrophe of its own stays after the import takes one off
        {"'abc", "'abc"},
        {"'", "'"},
        {"a=b", "a=b"},
        {"\nx", "\"\nx\""},
        {" =x", " =x"},
        {"", ""},
        {"a\x01"
         "b\x1b[0m\x7f",
         "ab[0m"},
        {"\x01=x", "'=x"},
        {"C1\xC2\x85\xC2\x9F end", "C1 end"},
        {"no-break\xC2\xA0space", "no-break\xC2\xA0space"},
        {"tab\tand\nlines", "\"tab\tand\nlines\""},
    };
    for (const auto& [field, written] : cases) {
        QByteArray out;
        data_import::append_csv_text(out, field, qsizetype(strlen(field)));
        EXPECT_EQ(out, QByteArray(written)) << field;
    }
    // The reverse step takes off one apostrophe, and only where the writer could have put it.
    // "''=x" becomes "'=x", while "'abc" and "''" stay, as no guarded character follows their
    // apostrophes.
    const std::pair<const char*, const char*> read_back[] = {
        {"'=x", "=x"}, {"''=x", "'=x"}, {"'+7 900", "+7 900"}, {"'\tx", "\tx"},  {"'abc", "'abc"},
        {"'", "'"},    {"''", "''"},    {"=x", "=x"},          {"a'=x", "a'=x"},
    };
    for (const auto& [field, text] : read_back)
        EXPECT_EQ(data_import::from_csv_text(QString::fromUtf8(field)), QString::fromUtf8(text)) << field;
}

// Proves that guarding and unguarding cancel out through a real file, and that the file itself
// holds the guarded form.
TEST(OrderCsv, FormulaLikeTextsComeBackFromARoundTripAsTheyWere) {
    MaintenanceTest source;
    // The name needs both treatments at once: the apostrophe for its equals sign, and quotes for
    // its semicolon and inner quotes.
    const qint64 a = source.add_customer(QStringLiteral("=HYPERLINK(\"http://x.example\";\"Иванов\")"),
                                         QStringLiteral("+7 900 000-00-00"));
    source.add_order(QStringLiteral("ZT-0001"), a);
    // No WHERE is needed, as the database holds a single order. The brand already begins with an
    // apostrophe, so it must gain a second one in the file and lose just that one on import.
    source.db().exec("UPDATE repairs SET brand = ?, model = ?, issue = ?",
                     {QStringLiteral("'=уже с апострофом"), QStringLiteral("@модель"), QStringLiteral("-не греет")});
    const QString file = source.path_in(QStringLiteral("orders.csv"));
    OrderCsv(source.db()).export_to(file);
    const QString written = QString::fromUtf8(file_bytes(file));
    // The semicolons around the fragments tie each apostrophe to the very start of its field.
    for (const char* guarded :
         {"\"'=HYPERLINK(", ";'+7 900 000-00-00;", ";''=уже с апострофом;", ";'@модель;", ";'-не греет;"})
        EXPECT_TRUE(written.contains(QString::fromUtf8(guarded))) << guarded;

    MaintenanceTest target;
    const auto read = data_import::read_orders(file, STATUS_VALUES);
    ASSERT_TRUE(read.errors.isEmpty()) << read.errors.join('\n').toStdString();
    ASSERT_EQ(read.rows.size(), 1u);
    data_import::import_orders(target.db(), read.rows, 1, "2026-12-20 10:30:00");
    const char* sql =
        "SELECT c.full_name, c.phone, r.brand, r.model, r.issue FROM repairs r JOIN customers c ON c.id = "
        "r.customer_id";
    // Each database holds one order, so the first row of the join is the whole content to compare.
    EXPECT_EQ(target.db().one(sql)->to_map(), source.db().one(sql)->to_map());
    // Into the same database it adds nothing and finds the same customer.
    const auto counts = data_import::import_orders(source.db(), read.rows, 1, "2026-12-20 10:30:00");
    EXPECT_EQ(counts.added, 0);
    // The ticket is already there, so the row is counted as skipped and not as an error.
    EXPECT_EQ(counts.skipped, 1);
}

// Both orders carry the same dates, so this also pins the tie: the one added later comes first.
TEST(OrderCsv, ExportWritesBomHeaderAndOrdersNewestFirst) {
    MaintenanceTest t;
    const qint64 c = t.add_customer(QStringLiteral("Петров; \"Пётр\""), QStringLiteral("+7 911"));
    t.add_order(QStringLiteral("ZT-0001"), c, 1500);
    t.add_order(QStringLiteral("ZT-0002"), c, 99.99, QStringLiteral("Готов"));
    // char(10) puts a real line feed into the text, which must stay inside the quotes and not end
    // the record.
    t.db().exec("UPDATE repairs SET issue = 'Не греет' || char(10) || 'совсем' WHERE ticket_no = 'ZT-0002'");
    // A NULL brand has to become an empty column, seen as ";;" in the second record.
    t.db().exec("UPDATE repairs SET brand = NULL WHERE ticket_no = 'ZT-0001'");
    const QString path = t.path_in(QStringLiteral("out.csv"));
    // The target exists beforehand, so an export that appended or left a tail of the old bytes
    // would fail the exact comparison below.
    write_bytes(path, "old content that must go");

    EXPECT_EQ(OrderCsv(t.db()).export_to(path), 2);

    // Compared byte for byte. The whole amount 1500 is written as "1500.0", and the phone takes an
    // apostrophe for its leading plus.
    EXPECT_EQ(
        file_bytes(path),
        "\xEF\xBB\xBF" + HEADER_LINE +
            "ZT-0002;2026-03-14;\"Петров; \"\"Пётр\"\"\";'+7 911;Ноутбук;ASUS;VivoBook;\"Не греет\nсовсем\";"
            "Готов;99.99\r\n"
            "ZT-0001;2026-03-14;\"Петров; \"\"Пётр\"\"\";'+7 911;Ноутбук;;VivoBook;Не включается;Новый;1500.0\r\n");
}

TEST(OrderCsv, ExportIntoAMissingFolderFailsAndLeavesNoFile) {
    MaintenanceTest t;
    const QString path = t.path_in(QStringLiteral("нет/out.csv"));
    // The export does not create the missing folder; it throws before anything appears at the
    // path.
    EXPECT_THROW(OrderCsv(t.db()).export_to(path), TransferError);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Works on text alone, with no header and no fixed number of columns.
TEST(OrderCsv, ReaderFollowsTheQuotingRules) {
    using data_import::parse_csv;
    // Three fields: a doubled quote inside quotes stands for one, a quote in the middle of an
    // unquoted field is plain text, and what follows a closing quote is joined on, giving "cd".
    EXPECT_EQ(parse_csv(QStringLiteral("\"a\"\"b\";a\"b;\"c\"d")), (std::vector<QStringList>{{"a\"b", "a\"b", "cd"}}));
    // CRLF, LF and a lone CR all end a record. Empty lines give no record, but a line with just a
    // semicolon gives two empty fields.
    EXPECT_EQ(parse_csv(QStringLiteral("\"x;\ny\";z\r\n\r\n\n;\r2\n")),
              (std::vector<QStringList>{{"x;\ny", "z"}, {"", ""}, {"2"}}));
    EXPECT_EQ(parse_csv(QStringLiteral("")), std::vector<QStringList>{});
    // Spaces alone still make a record of one field, which the order reader then rejects for its
    // number of columns.
    EXPECT_EQ(parse_csv(QStringLiteral("   ")), (std::vector<QStringList>{{"   "}}));
    // A quote left open at the end of the text refuses everything, since the end of that field
    // cannot be known.
    EXPECT_THROW(parse_csv(QStringLiteral("a;\"open\r\n")), TransferError);
}

// The header must match in names, order, separator and count, down to a trailing space. Failing
// that, no record is read, even if the records below it are good.
TEST(OrderCsv, AWrongHeaderOrEncodingRefusesTheWholeFile) {
    MaintenanceTest t;
    const QString header_error = data_import::HEADER_ERROR;
    const QByteArray good = record("ZT-1", "2025-03-14", "Новый", "10");
    const QByteArray variants[] = {
        "Заказ;Дата;Клиент;Телефон;Тип;Бренд;Модель;Поломка;Статус;Сумма\r\n" + good,
        "Дата;Заказ;Клиент;Телефон;Тип;Бренд;Модель;Неисправность;Статус;Сумма\r\n" + good,
        "Заказ;Дата;Клиент;Телефон;Тип;Бренд;Модель;Неисправность;Статус;Сумма \r\n" + good,
        "Заказ,Дата,Клиент,Телефон,Тип,Бренд,Модель,Неисправность,Статус,Сумма\r\n" + good,
        "Заказ;Дата;Клиент;Телефон;Тип;Бренд;Модель;Неисправность;Статус\r\n" + good,
        "",
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF\xEF\xBB\xBF" + HEADER_LINE,  // only the first mark is dropped
    };
    for (const QByteArray& v : variants)
        EXPECT_EQ(header_failure(t, v), header_error) << v.left(60).toHex().toStdString();

    // The header as the export writes it, with or without the mark, with LF line ends.
    EXPECT_EQ(read_text(t, HEADER_LINE + good).rows.size(), 1u);
    EXPECT_EQ(read_text(t, QByteArray(HEADER_LINE).replace("\r\n", "\n") + good).rows.size(), 1u);

    // The same text in the one-byte Cyrillic code page.
    const QByteArray cp1251 = "\xC7\xE0\xEA\xE0\xE7;\xC4\xE0\xF2\xE0\r\n";
    // This text has a wrong header too, so the expected message shows that the encoding is tested
    // first.
    const QString why = header_failure(t, cp1251);
    EXPECT_EQ(why, QStringLiteral("файл не в кодировке UTF-8: недопустимый байт 0xC7 по смещению 0"));
    // "ZT-1;" takes 5 bytes after the header, so the surrogate starts at HEADER_LINE.size() + 5.
    // Offsets count bytes from 0 and point at the first byte of the bad sequence.
    EXPECT_EQ(
        header_failure(t, HEADER_LINE + "ZT-1;\xED\xA0\x80\r\n"),  // an encoded surrogate
        QStringLiteral("файл не в кодировке UTF-8: недопустимый байт 0xED по смещению %1").arg(HEADER_LINE.size() + 5));
}

// Each record yields at most one reason, the first test it fails: number of columns, required
// fields, date, status, amount.
TEST(OrderCsv, EveryRecordIsTestedInOrderAndNumberedByRecords) {
    MaintenanceTest t;
    struct Case {
        QByteArray line;
        QString reason;  // empty: accepted
    };
    // ZT-4 is wrong in date, status and amount, yet only its date is reported. A name of spaces
    // counts as not filled in, while brand and model may be empty, as in ZT-13. "nan", "inf" and
    // "1e999" are refused as amounts, unlike "1 500", which is no number at all.
    const Case cases[] = {
        {record("ZT-1", "2025-03-14", "Новый", "1500,50"), ""},
        {"ZT-2;2025-03-14;a;b;c;d;e;f;Новый;1;extra\r\n", "неверное количество колонок"},
        {"   \r\n", "неверное количество колонок"},
        {";;;;;;;;;\r\n", "не заполнены обязательные поля"},
        {"ZT-3;2025-03-14;  ;+7;Ноутбук;;;Не включается;Новый;1\r\n", "не заполнены обязательные поля"},
        {record("ZT-4", "14.03.2025", "bad", "x"), "дата «14.03.2025» не в виде ГГГГ-ММ-ДД или ГГГГ-ММ-ДД ЧЧ:ММ:СС"},
        {record("ZT-5", "2025-02-30", "Новый", "1"), "в календаре нет дня «2025-02-30»"},
        {record("ZT-6", "2025-03-14", "новый", "1"), "неизвестный статус"},
        {record("ZT-7", "2025-03-14", "Новый заказ", "1"), "неизвестный статус"},
        {record("ZT-8", "2025-03-14", "Новый", "1 500"), "«1 500» не является числом"},
        {record("ZT-9", "2025-03-14", "Новый", "-5"), "некорректная сумма"},
        {record("ZT-10", "2025-03-14", "Новый", "nan"), "некорректная сумма"},
        {record("ZT-11", "2025-03-14", "Новый", "inf"), "некорректная сумма"},
        {record("ZT-12", "2025-03-14", "Новый", "1e999"), "некорректная сумма"},
        {"ZT-13;\"2025-03-14 09:30\";Иванов;+7;Ноутбук;;;\"много\nстрок\"; Готов ;  1500.50 \r\n\r\n", ""},
        {record("ZT-14", "2025-03-14T09:30:05", "Отказ / без ремонта", "-0"), ""},
    };
    QByteArray file = "\xEF\xBB\xBF" + HEADER_LINE;
    for (const Case& c : cases) file += c.line;
    // Its number comes out right only if the record broken over two lines counts once and the
    // empty line after it not at all.
    file += record("ZT-15", "bad", "Новый", "1");  // after the quoted line break and the empty line

    const data_import::ReadResult r = read_text(t, file);
    QStringList expected;
    // The header is record 1, so the cases start at 2. The sixteen of them take numbers 2 to 17,
    // and the last record is 18.
    int n = 2;
    for (const Case& c : cases) {
        if (!c.reason.isEmpty()) expected << QStringLiteral("Строка %1: %2").arg(n).arg(c.reason);
        // Accepted records use up a number as well.
        ++n;
    }
    expected << QStringLiteral("Строка %1: дата «bad» не в виде ГГГГ-ММ-ДД или ГГГГ-ММ-ДД ЧЧ:ММ:СС").arg(n);
    EXPECT_EQ(r.errors, expected);
    // Records with errors do not hold back the good ones: ZT-1, ZT-13 and ZT-14 are returned
    // beside the error list.
    ASSERT_EQ(r.rows.size(), 3u);
    // The decimal comma of "1500,50" is read as a point.
    EXPECT_EQ(r.rows[0].final_cost, 1500.5);
    EXPECT_EQ(r.rows[1].ticket_no, "ZT-13");
    // The date is checked but kept in the form it was written in, without added seconds; the "T"
    // of the last row stays too.
    EXPECT_EQ(r.rows[1].received_at, "2025-03-14 09:30");
    EXPECT_EQ(r.rows[1].issue, "много\nстрок");
    // Spaces around the status and the amount are trimmed before they are tested.
    EXPECT_EQ(r.rows[1].status, "Готов");
    EXPECT_EQ(r.rows[1].final_cost, 1500.5);
    EXPECT_EQ(r.rows[2].received_at, "2025-03-14T09:30:05");
}

// Follows rows that meet orders and customers in the database as well as ones added earlier in the
// same run.
TEST(OrderCsv, ImportSkipsKnownTicketsAndReusesCustomersByNameAndPhone) {
    MaintenanceTest t;
    const UserRecord admin = admin_user(t.db());
    const qint64 ivanov = t.add_customer(QStringLiteral("Иванов"), QStringLiteral("+7 1"));
    t.add_customer(QStringLiteral("Иванов"), QStringLiteral("+7 1"));  // a later twin: the lowest id is taken
    t.add_order(QStringLiteral("ZT-0001"), ivanov, 100);
    // Fills the fields that do not matter here with fixed values; the brand is left null.
    auto row = [](const char* ticket, const char* name, const char* phone, double amount) {
        data_import::ImportRow r;
        r.ticket_no = QString::fromUtf8(ticket);
        r.received_at = QStringLiteral("2025-03-14 09:30:05");
        r.full_name = QString::fromUtf8(name);
        r.phone = QString::fromUtf8(phone);
        r.device_type = QStringLiteral("Смартфон");
        r.brand = QString();
        r.model = QStringLiteral("Galaxy");
        r.issue = QStringLiteral("Разбит экран");
        r.status = QStringLiteral("Готов");
        r.final_cost = amount;
        return r;
    };
    const std::vector<data_import::ImportRow> rows = {
        row("ZT-0001", "Иванов", "+7 1", 1),       // exists
        row("ZT-0120", "Иванов", "+7 1", 99.999),  // existing customer
        row("ZT-0120", "Петров", "+7 2", 5),       // same ticket again
        row("ZT-0121", "Петров", "+7 2", 5),       // new customer
        row("ZT-0122", "Петров", "+7 2", 5),       // ... reused
        row("ZT-0123", "Петров", "+7 3", 5),       // same name, other phone
        row("A-7", "иванов", "+7 1", 5),           // other letter case: another customer
    };
    const data_import::ImportCounts n =
        data_import::import_orders(t.db(), rows, admin.integer(u"id"), "2026-12-20 10:30:00");
    // Added are ZT-0120, ZT-0121, ZT-0122, ZT-0123 and A-7; skipped are ZT-0001 and the second
    // ZT-0120.
    EXPECT_EQ(n.added, 5);
    EXPECT_EQ(n.skipped, 2);
    // The three new customers are the two named Петров with different phones and the lower-case
    // "иванов".
    EXPECT_EQ(t.count("customers"), 2 + 3);

    const Row r = *t.db().one("SELECT * FROM repairs WHERE ticket_no = 'ZT-0120'");
    EXPECT_EQ(r.integer(u"customer_id"), ivanov);
    // 99.999 is rounded to two decimals on the way in.
    EXPECT_EQ(r.real(u"final_cost"), 100.0);
    EXPECT_EQ(r.text(u"received_at"), "2025-03-14 09:30:05");
    // The user id passed to the import becomes the manager, and the time passed becomes both
    // timestamps, while the received date comes from the row.
    EXPECT_EQ(r.integer(u"manager_id"), admin.integer(u"id"));
    EXPECT_EQ(r.text(u"created_at"), "2026-12-20 10:30:00");
    EXPECT_EQ(r.text(u"updated_at"), "2026-12-20 10:30:00");
    // The file has no columns for these, so a new order gets starting values, with nothing paid
    // and no technician assigned.
    EXPECT_EQ(r.text(u"priority"), "Обычный");
    EXPECT_EQ(r.text(u"payment_status"), "Не оплачено");
    EXPECT_EQ(r.real(u"paid_amount"), 0.0);
    EXPECT_TRUE(r.is_null(u"assigned_master_id"));
    EXPECT_EQ(t.db().one("SELECT * FROM customers WHERE full_name = 'Петров' ORDER BY id")->text(u"created_at"),
              "2026-12-20 10:30:00");
    // Counts cannot be negative, so a zero sum means that all four tables are empty: the import
    // adds orders and customers without history, log, cash or item records.
    EXPECT_EQ(t.count("status_history") + t.count("audit_log") + t.count("cash") + t.count("repair_items"), 0);
    // Numbering goes on from the highest imported number, 0123, and a ticket of another form such
    // as A-7 does not disturb it.
    EXPECT_EQ(t.db().next_ticket(), "ZT-0124");
}

// The third of five rows fails, after earlier orders and customers have been inserted.
TEST(OrderCsv, ADatabaseFailureMidwayAddsNothing) {
    MaintenanceTest t;
    // The trigger is temporary, so it belongs to this connection alone. RAISE(ABORT) undoes just
    // the failing statement; the earlier rows disappear only if the import rolls back its whole
    // transaction.
    t.db().exec_script(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON repairs WHEN NEW.ticket_no = 'ZT-3' "
        "BEGIN SELECT RAISE(ABORT, 'сбой записи'); END;");
    std::vector<data_import::ImportRow> rows;
    for (int i = 1; i <= 5; ++i) {
        data_import::ImportRow r;
        r.ticket_no = QStringLiteral("ZT-%1").arg(i);
        // "x" passes as a date here, because the date test belongs to read_orders and not to the
        // import.
        r.received_at = r.device_type = r.issue = QStringLiteral("x");
        r.full_name = QStringLiteral("Клиент %1").arg(i);
        r.phone = QStringLiteral("1");
        r.status = QStringLiteral("Новый");
        rows.push_back(r);
    }
    try {
        data_import::import_orders(t.db(), rows, 1, "2026-12-20 10:30:00");
        // Reached only if the import did not throw, which would otherwise let the test go on
        // unnoticed.
        ADD_FAILURE();
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("сбой записи"));
    }
    EXPECT_EQ(t.count("repairs"), 0);
    EXPECT_EQ(t.count("customers"), 0);
    // A transaction left open would swallow later saves on this connection, so the depth must be
    // back at 0.
    EXPECT_EQ(t.db().transaction_depth(), 0);
}

TEST(OrderCsv, ARoundTripThroughAnotherDatabaseKeepsEveryField) {
    MaintenanceTest source;
    const qint64 a = source.add_customer(QStringLiteral("Сидорова \"Мария\""), QStringLiteral("+7 (900) 1;2"));
    source.add_order(QStringLiteral("ZT-0001"), a, 1500.55);
    source.add_order(QStringLiteral("ZT-0002"), a, formats::MAX_AMOUNT);  // the largest amount the form takes
    // Puts a separator, a CRLF, quotes and a character beyond the basic plane into one field, and
    // a date with "T", all of which must return unchanged.
    source.db().exec(
        "UPDATE repairs SET issue = ?, received_at = ? WHERE ticket_no = 'ZT-0002'",
        {QStringLiteral("Не включается;\r\nсовсем \"мёртвый\" 📱 €"), QStringLiteral("2025-03-14T09:30:05")});
    const QString file = source.path_in(QStringLiteral("orders.csv"));
    OrderCsv(source.db()).export_to(file);

    MaintenanceTest target;
    const auto read = data_import::read_orders(file, STATUS_VALUES);
    ASSERT_TRUE(read.errors.isEmpty()) << read.errors.join('\n').toStdString();
    data_import::import_orders(target.db(), read.rows, 1, "2026-12-20 10:30:00");
    const char* sql =
        "SELECT r.ticket_no, r.received_at, c.full_name, c.phone, r.device_type, r.brand, r.model, r.issue, r.status, "
        "r.final_cost FROM repairs r JOIN customers c ON c.id = r.customer_id ORDER BY r.ticket_no";
    // Flattens the rows into one list of texts; the query sorts by ticket, so two databases with
    // the same orders give equal lists.
    auto dump = [&](DB& db) {
        QStringList out;
        for (const Row& r : db.all(sql))
            for (int i = 0; i < r.size(); ++i) out << r.at(i).toString();
        return out;
    };
    EXPECT_EQ(dump(target.db()), dump(source.db()));
    // Both orders name the same person and phone, so the target ends with one customer and not
    // two.
    EXPECT_EQ(target.count("customers"), 1);
}

// Walks the edges of two limits: 64 characters for a ticket, and an amount that must stay below
// 1000000000000.
TEST(OrderCsv, TicketsAndAmountsFollowTheOrderFormsRules) {
    MaintenanceTest t;
    const QByteArray long_ticket = "ZT-" + QByteArray(62, '9');  // 65 characters
    const QByteArray longest = "ZT-" + QByteArray(61, '1');      // 64
    struct Case {
        QByteArray line;
        QString reason;  // empty: accepted
    };
    // The pair at the amount limit is 1000000000000, refused, and 999999999999,99, accepted.
    // Finite but huge values such as 1e308 are refused with the same text as a negative one.
    const Case cases[] = {
        {record(long_ticket.constData(), "2025-03-14", "Новый", "1"), "номер заказа длиннее 64 символов"},
        {record(("ZT-" + QByteArray(70, '9')).constData(), "2025-03-14", "Новый", "1"),
         "номер заказа длиннее 64 символов"},
        {record(longest.constData(), "2025-03-14", "Новый", "1"), ""},
        {record("ZT-20", "2025-03-14", "Новый", "1e15"), "некорректная сумма"},
        {record("ZT-21", "2025-03-14", "Новый", "1e308"), "некорректная сумма"},
        {record("ZT-22", "2025-03-14", "Новый", "5e14"), "некорректная сумма"},
        {record("ZT-23", "2025-03-14", "Новый", "1000000000000"), "некорректная сумма"},
        {record("ZT-24", "2025-03-14", "Новый", "999999999999,99"), ""},
        {record("ZT-25", "2025-03-14", "Новый", "-1e15"), "некорректная сумма"},
    };
    QByteArray file = HEADER_LINE;
    for (const Case& c : cases) file += c.line;
    const data_import::ReadResult r = read_text(t, file);
    QStringList expected;
    int n = 2;
    for (const Case& c : cases) {
        if (!c.reason.isEmpty()) expected << QStringLiteral("Строка %1: %2").arg(n).arg(c.reason);
        ++n;
    }
    EXPECT_EQ(r.errors, expected);
    // Only the 64-character ticket and ZT-24 get through.
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].ticket_no, QString::fromLatin1(longest));
    EXPECT_EQ(r.rows[1].final_cost, 999999999999.99);
}

// The Cyrillic ticket matters: SQLite's own NOCASE folds ASCII letters only, so a comparison
// resting on it would take "зт-0002" for a new ticket.
TEST(OrderCsv, TicketsEqualIgnoringLetterCaseAreDuplicates) {
    MaintenanceTest t;
    const qint64 c = t.add_customer(QStringLiteral("Иванов"), QStringLiteral("+7 1"));
    t.add_order(QStringLiteral("ZT-0001"), c, 100);
    t.add_order(QStringLiteral("ЗТ-0002"), c, 100);
    auto row = [](const char* ticket) {
        data_import::ImportRow r;
        r.ticket_no = QString::fromUtf8(ticket);
        r.received_at = QStringLiteral("2025-03-14");
        r.full_name = QStringLiteral("Иванов");
        r.phone = QStringLiteral("+7 1");
        r.device_type = r.model = r.issue = QStringLiteral("x");
        r.status = QStringLiteral("Новый");
        return r;
    };
    // The flag tells whether this exact spelling is in the table afterwards, not whether some
    // spelling of it is.
    const std::pair<const char*, bool> cases[] = {
        {"zt-0001", false}, {"Zt-0001", false}, {"зт-0002", false},  // stored under another case
        {"ZT-0003", true},  {"zt-0003", false},                      // the file's own pair
        {"ZT-0004", true},
    };
    std::vector<data_import::ImportRow> rows;
    for (const auto& [ticket, added] : cases) rows.push_back(row(ticket));
    const data_import::ImportCounts n = data_import::import_orders(t.db(), rows, 1, "2026-12-20 10:30:00");
    // ZT-0003 and ZT-0004 are added. Three rows repeat stored tickets and "zt-0003" repeats a row
    // of the same file, which makes four skipped.
    EXPECT_EQ(n.added, 2);
    EXPECT_EQ(n.skipped, 4);
    // The lookup matches the exact spelling, so it also shows that a skipped row did not rewrite
    // the stored ticket in its own letter case.
    for (const auto& [ticket, added] : cases)
        EXPECT_EQ(bool(t.db().one("SELECT id FROM repairs WHERE ticket_no = ?", {QString::fromUtf8(ticket)})), added)
            << ticket;
}
